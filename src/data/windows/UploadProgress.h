#pragma once

#include <QPointer>
#include <QProgressDialog>

namespace data {

// The progress window of a long upload, with a cancel button: shown only
// once an upload inserts more than kShownFrom rows. Use progress() as
// UploadOptions::progress.
class UploadProgress
{
public:
    static constexpr int kShownFrom = 3000;

    explicit UploadProgress(QWidget *owner)
        : m_owner(owner)
    { }
    ~UploadProgress();
    UploadProgress(const UploadProgress &) = delete;
    UploadProgress &operator=(const UploadProgress &) = delete;

    // False once the user pressed cancel.
    bool progress(int done, int total);

private:
    QWidget *m_owner;
    QPointer<QProgressDialog> m_dialog;
};

} // namespace data
