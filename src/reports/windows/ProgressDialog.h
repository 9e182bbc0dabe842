#pragma once

#include "reports/DesktopPresenter.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;

namespace sql {
class Cancellation;
}

namespace reports {

// The busy window of long report work: a modal dialog with the current step
// and a "取消" button. It shows from begin() to finish() when the user
// watches the build, and, while a WorkScope is in force, as soon as the work
// has run for about a second. The steps have no known count.
//
// "取消" cancels the work's connection (see sql::Cancellation): the running
// statement ends, the report code is interrupted, and the builder ends the
// report without writing anything.
class ProgressDialog : public ProgressWindow
{
public:
    // Work on one connection watched by `dialog`: while it lives, statements
    // and report code on the connection call back now and then, so the
    // dialog can show, paint and take the cancel. A cancellation left from
    // earlier work is cleared at the start; at the end the connection takes
    // statements again.
    class WorkScope
    {
    public:
        WorkScope(ProgressDialog &dialog, std::shared_ptr<sql::Cancellation> cancellation,
            const QString &title);
        ~WorkScope();
        WorkScope(const WorkScope &) = delete;
        WorkScope &operator=(const WorkScope &) = delete;

    private:
        ProgressDialog &m_dialog;
        std::shared_ptr<sql::Cancellation> m_cancellation;
    };

    // How long work runs before the dialog shows by itself.
    static constexpr int kShowAfterMs = 1000;

    ProgressDialog();
    ~ProgressDialog() override;

    void begin(const QString &title) override;
    void step(const QString &text) override;
    void finish() override;

    // The dialog while it shows, else null (tests, screenshots).
    QProgressDialog *dialog() const { return m_dialog.get(); }

private:
    void show(const QString &title);
    // Called back during the work: shows the dialog once the work has run
    // long enough, then lets it take events.
    void poll();

    std::unique_ptr<QProgressDialog> m_dialog;
    std::shared_ptr<sql::Cancellation> m_cancellation;
    QString m_workTitle;
    QElapsedTimer m_workClock;
};

} // namespace reports
