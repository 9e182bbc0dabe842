#pragma once

#include "reports/DesktopPresenter.h"

#include <memory>

class QProgressDialog;

namespace reports {

// The busy window of long report work: a modal dialog with the current step,
// shown from begin() to finish(). The steps have no known count.
class ProgressDialog : public ProgressWindow
{
public:
    ProgressDialog();
    ~ProgressDialog() override;

    void begin(const QString &title) override;
    void step(const QString &text) override;
    void finish() override;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace reports
