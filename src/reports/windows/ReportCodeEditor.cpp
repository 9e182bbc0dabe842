#include "reports/windows/ReportCodeEditor.h"

#include "core/SharedConnection.h"
#include "reports/ReportCodeEditing.h"
#include "reports/ReportMessages.h"
#include "ui/CodeEditor.h"
#include "ui/CodeEditorPane.h"
#include "ui/Metrics.h"
#include "ui/ReconnectOnActivation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace reports {

using namespace Qt::StringLiterals;

ReportCodeEditor::ReportCodeEditor(core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"ReportCodeEditor"_s);
    setWindowTitle(u"编写生成报表的代码"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(ui::songFont(10));
    new ui::ReconnectOnActivation(store, prompter, this);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(u"Combo1"_s);
    m_combo1->setEditable(false);
    m_combo1->setMinimumWidth(ui::twips(3600, this));
    m_check1 = new QCheckBox(u"启用代码生成报表"_s, this);
    m_check1->setObjectName(u"Check1"_s);
    m_command1 = new QPushButton(u"保存代码和设置"_s, this);
    m_command1->setObjectName(u"Command1"_s);
    m_command1->setEnabled(false);
    top->addWidget(m_combo1);
    top->addWidget(m_check1);
    top->addStretch(1);
    top->addWidget(m_command1);
    layout->addLayout(top);

    QList<ui::CodeEditorPane::Page> pages;
    for (int page = 1; page <= ReportCodeEditing::kPages; ++page)
        pages.append({ u"Label%1"_s.arg(page), u"代码第%1页"_s.arg(page), u"Text%1"_s.arg(page) });
    m_pane = new ui::CodeEditorPane(pages, u"Label6"_s, this);
    layout->addWidget(m_pane, 1);
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(600);
    connect(m_checkTimer, &QTimer::timeout, this, &ReportCodeEditor::checkCode);
    connect(m_pane, &ui::CodeEditorPane::pageShown, this, [this](int page) {
        m_page = page + 1;
        updateCounter();
    });
    connect(m_pane, &ui::CodeEditorPane::textChanged, this, [this] {
        updateCounter();
        m_checkTimer->start();
    });
    m_checkLine = new QLabel(this);
    m_checkLine->setObjectName(u"CheckResult"_s);
    m_checkLine->setWordWrap(true);
    layout->addWidget(m_checkLine);

    setFixedSize(ui::twips(13500, this), ui::twips(9000, this));
    connect(m_combo1, &QComboBox::activated, this, &ReportCodeEditor::chooseReport);
    connect(m_command1, &QPushButton::clicked, this, &ReportCodeEditor::save);
    showPage(1);
}

bool ReportCodeEditor::loadReports()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    const auto reports = ReportCodeEditing(m_store, m_prompter).reports();
    if (!reports)
        return false;
    m_combo1->clear();
    for (const ReportCodeEditing::Choice &choice : reports.value())
        m_combo1->addItem(choice.name, choice.number);
    if (m_combo1->count() > 0) {
        m_combo1->setCurrentIndex(0);
        chooseReport(0);
    }
    return true;
}

void ReportCodeEditor::chooseReport(int index)
{
    if (index < 0 || index >= m_combo1->count())
        return;
    const qint64 number = m_combo1->itemData(index).toLongLong();
    const auto code = ReportCodeEditing(m_store, m_prompter).load(number);
    if (!code)
        return;
    m_number = number;
    m_check1->setChecked(code->scriptPanel);
    for (int page = 0; page < ReportCodeEditing::kPages; ++page)
        m_pane->editor(page)->setPlainText(code->pages.value(page));
    m_command1->setEnabled(true);
    showPage(1);
    checkCode();
}

void ReportCodeEditor::showPage(int page)
{
    m_pane->showPage(page - 1);
}

void ReportCodeEditor::updateCounter()
{
    m_pane->counter()->setText(
        ReportCodeEditing::counterText(m_page, m_pane->editor(m_page - 1)->toPlainText()));
}

void ReportCodeEditor::save()
{
    if (m_number < 0)
        return;
    ReportCodeEditing::Code code;
    code.scriptPanel = m_check1->isChecked();
    for (int page = 0; page < ReportCodeEditing::kPages; ++page)
        code.pages[page] = m_pane->editor(page)->toPlainText();
    (void)ReportCodeEditing(m_store, m_prompter).save(m_number, code);
    checkCode();
}

void ReportCodeEditor::checkCode()
{
    m_checkTimer->stop();
    QStringList pages;
    for (int page = 0; page < m_pane->pageCount(); ++page)
        pages << m_pane->editor(page)->toPlainText();
    const auto problem = ReportCodeEditing::compileCheck(pages);
    if (!problem) {
        m_checkLine->setStyleSheet({});
        m_checkLine->setText(compileCleanText());
        return;
    }
    m_checkLine->setStyleSheet(u"color: #b00000;"_s);
    m_checkLine->setText(ReportCodeEditing::problemText(*problem));
}

} // namespace reports
