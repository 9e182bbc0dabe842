#include "reports/windows/ProgressDialog.h"

#include "platform/sql/Cancellation.h"
#include "reports/ReportMessages.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

namespace reports {

ProgressDialog::WorkScope::WorkScope(
    ProgressDialog &dialog, std::shared_ptr<sql::Cancellation> cancellation, const QString &title)
    : m_dialog(dialog)
    , m_cancellation(std::move(cancellation))
{
    if (!m_cancellation)
        return;
    m_cancellation->reset();
    m_dialog.m_cancellation = m_cancellation;
    m_dialog.m_workTitle = title;
    m_dialog.m_workClock.start();
    m_cancellation->setPollHandler([&dialog] { dialog.poll(); });
}

ProgressDialog::WorkScope::~WorkScope()
{
    if (!m_cancellation)
        return;
    m_cancellation->setPollHandler({});
    m_cancellation->reset();
    m_dialog.m_cancellation.reset();
    m_dialog.m_workClock.invalidate();
    m_dialog.finish();
}

ProgressDialog::ProgressDialog() = default;
ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::show(const QString &title)
{
    m_dialog = std::make_unique<QProgressDialog>();
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(reportWorkingText());
    m_dialog->setRange(0, 0); // a busy indicator
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setMinimumWidth(420);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    if (m_cancellation) {
        m_dialog->setCancelButton(new QPushButton(cancelButtonText()));
        QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(),
            [this, cancellation = m_cancellation] {
                m_dialog->setLabelText(reportCancellingText());
                cancellation->cancel();
            });
    } else {
        m_dialog->setCancelButton(nullptr);
    }
    m_dialog->show();
    QCoreApplication::processEvents();
}

void ProgressDialog::begin(const QString &title)
{
    show(title);
}

void ProgressDialog::step(const QString &text)
{
    if (!m_dialog)
        return;
    if (!m_cancellation || !m_cancellation->isCancelled())
        m_dialog->setLabelText(text);
    QCoreApplication::processEvents();
}

void ProgressDialog::finish()
{
    m_dialog.reset();
}

void ProgressDialog::poll()
{
    // Once cancelled the work ends at once; the hidden dialog no longer
    // keeps other windows from input.
    if (m_cancellation && m_cancellation->isCancelled())
        return;
    // Until the modal dialog shows, events wait: a click elsewhere must not
    // start other work on the same connection in the middle of this one.
    if (!m_dialog) {
        if (!m_workClock.isValid() || m_workClock.elapsed() < kShowAfterMs)
            return;
        show(m_workTitle);
        return;
    }
    QCoreApplication::processEvents();
}

} // namespace reports
