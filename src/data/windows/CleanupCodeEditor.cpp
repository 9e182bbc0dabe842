#include "data/windows/CleanupCodeEditor.h"

#include "core/SharedConnection.h"
#include "data/CleanupCodeEditing.h"
#include "ui/CodeEditor.h"
#include "ui/CodeEditorPane.h"
#include "ui/Metrics.h"
#include "ui/ReconnectOnActivation.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace data {

using namespace Qt::StringLiterals;

CleanupCodeEditor::CleanupCodeEditor(core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    setObjectName(u"CleanupCodeEditor"_s);
    setWindowTitle(u"整理数据代码编辑窗口"_s);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(ui::songFont(10));
    new ui::ReconnectOnActivation(store, prompter, this);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_combo1 = new QComboBox(this);
    m_combo1->setObjectName(u"Combo1"_s);
    m_combo1->setMinimumWidth(ui::twips(3000, this));
    auto *command1 = new QPushButton(u"保存"_s, this);
    command1->setObjectName(u"Command1"_s);
    top->addWidget(m_combo1);
    top->addStretch(1);
    top->addWidget(command1);
    layout->addLayout(top);

    m_pane = new ui::CodeEditorPane({ { u"Label3"_s, u"上传数据时的整理数据代码"_s, u"Text1"_s },
                                        { u"Label4"_s, u"日常手工整理数据代码"_s, u"Text2"_s } },
        u"Label1"_s, this);
    m_text1 = m_pane->editor(0);
    m_text2 = m_pane->editor(1);
    layout->addWidget(m_pane, 1);
    auto *label2
        = new QLabel(u"说明：代码一行写不下，可以在一行末写上连接符，然后在下一行接着写。"_s, this);
    label2->setObjectName(u"Label2"_s);
    layout->addWidget(label2);

    setFixedSize(ui::twips(11000, this), ui::twips(8000, this));
    connect(m_combo1, &QComboBox::activated, this, &CleanupCodeEditor::chooseTable);
    connect(command1, &QPushButton::clicked, this, &CleanupCodeEditor::save);
    // The counter follows the page last shown or edited.
    const auto follow = [this](int page) {
        m_upload = page == 0;
        updateCounter();
    };
    connect(m_pane, &ui::CodeEditorPane::pageShown, this, follow);
    connect(m_pane, &ui::CodeEditorPane::textChanged, this, follow);
    showScript(true);
}

bool CleanupCodeEditor::loadTables()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    const auto tables = CleanupCodeEditing(m_store, m_prompter).tables();
    if (!tables)
        return false;
    m_combo1->clear();
    m_tableFileNames.clear();
    for (const CleanupCodeEditing::Choice &choice : tables.value()) {
        m_combo1->addItem(choice.name, choice.number);
        m_tableFileNames << choice.tableFileName;
    }
    if (m_combo1->count() > 0) {
        m_combo1->setCurrentIndex(0);
        chooseTable(0);
    }
    return true;
}

void CleanupCodeEditor::chooseTable(int index)
{
    if (index < 0 || index >= m_combo1->count())
        return;
    const qint64 number = m_combo1->itemData(index).toLongLong();
    const auto code = CleanupCodeEditing(m_store, m_prompter).load(number);
    if (!code)
        return;
    m_number = number;
    m_tableFileName = m_tableFileNames.value(index);
    m_text1->setPlainText(code->upload);
    m_text2->setPlainText(code->manual);
    showScript(true);
}

void CleanupCodeEditor::showScript(bool upload)
{
    m_pane->showPage(upload ? 0 : 1);
}

void CleanupCodeEditor::updateCounter()
{
    const ui::CodeEditor *text = m_upload ? m_text1 : m_text2;
    m_pane->counter()->setText(
        CleanupCodeEditing::counterText(m_tableFileName, m_upload, text->toPlainText()));
}

void CleanupCodeEditor::save()
{
    if (m_number < 0)
        return;
    (void)CleanupCodeEditing(m_store, m_prompter)
        .save(m_number, { m_text1->toPlainText(), m_text2->toPlainText() });
}

} // namespace data
