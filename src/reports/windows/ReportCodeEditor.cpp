#include "reports/windows/ReportCodeEditor.h"

#include "core/SharedConnection.h"
#include "reports/ReportCodeEditing.h"
#include "reports/ReportMessages.h"
#include "ui/ClickableLabel.h"
#include "ui/CodeEditor.h"
#include "ui/Metrics.h"
#include "ui/ReconnectOnActivation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>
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

    auto *tabs = new QHBoxLayout;
    for (int page = 1; page <= ReportCodeEditing::kPages; ++page) {
        auto *tab = new ui::ClickableLabel(u"代码第%1页"_s.arg(page), this);
        tab->setObjectName(u"Label%1"_s.arg(page));
        tab->setFrameShape(QFrame::Panel);
        tab->setMargin(3);
        tabs->addWidget(tab);
        m_tabs << tab;
        connect(tab, &ui::ClickableLabel::clicked, this, [this, page] { showPage(page); });
    }
    tabs->addStretch(1);
    m_label6 = new QLabel(this);
    m_label6->setObjectName(u"Label6"_s);
    tabs->addWidget(m_label6);
    layout->addLayout(tabs);

    m_stack = new QStackedLayout;
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(600);
    connect(m_checkTimer, &QTimer::timeout, this, &ReportCodeEditor::checkCode);
    for (int page = 1; page <= ReportCodeEditing::kPages; ++page) {
        auto *text = new ui::CodeEditor(this);
        text->setObjectName(u"Text%1"_s.arg(page));
        m_stack->addWidget(text);
        m_pages << text;
        connect(text, &QPlainTextEdit::textChanged, this, [this] {
            updateCounter();
            m_checkTimer->start();
        });
    }
    layout->addLayout(m_stack, 1);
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
        m_pages.at(page)->setPlainText(code->pages.value(page));
    m_command1->setEnabled(true);
    showPage(1);
    checkCode();
}

void ReportCodeEditor::showPage(int page)
{
    m_page = page;
    m_stack->setCurrentIndex(page - 1);
    for (int i = 0; i < m_tabs.size(); ++i) {
        QFont font = m_tabs.at(i)->font();
        font.setBold(i == page - 1);
        m_tabs.at(i)->setFont(font);
        m_tabs.at(i)->setFrameShadow(i == page - 1 ? QFrame::Sunken : QFrame::Raised);
    }
    updateCounter();
}

void ReportCodeEditor::updateCounter()
{
    m_label6->setText(
        ReportCodeEditing::counterText(m_page, m_pages.at(m_page - 1)->toPlainText()));
}

void ReportCodeEditor::save()
{
    if (m_number < 0)
        return;
    ReportCodeEditing::Code code;
    code.scriptPanel = m_check1->isChecked();
    for (int page = 0; page < ReportCodeEditing::kPages; ++page)
        code.pages[page] = m_pages.at(page)->toPlainText();
    (void)ReportCodeEditing(m_store, m_prompter).save(m_number, code);
    checkCode();
}

void ReportCodeEditor::checkCode()
{
    m_checkTimer->stop();
    QStringList pages;
    for (const ui::CodeEditor *text : std::as_const(m_pages))
        pages << text->toPlainText();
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
