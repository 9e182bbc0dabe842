#include "reports/windows/ProgressDialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace reports {

ProgressDialog::ProgressDialog() = default;
ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::begin(const QString &title)
{
    m_dialog = std::make_unique<QProgressDialog>();
    m_dialog->setWindowTitle(title);
    m_dialog->setRange(0, 0); // a busy indicator
    m_dialog->setCancelButton(nullptr);
    m_dialog->setMinimumDuration(0);
    m_dialog->setMinimumWidth(420);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->show();
    QCoreApplication::processEvents();
}

void ProgressDialog::step(const QString &text)
{
    if (!m_dialog)
        return;
    m_dialog->setLabelText(text);
    QCoreApplication::processEvents();
}

void ProgressDialog::finish()
{
    m_dialog.reset();
}

} // namespace reports
