#include "ui/CodeEditorPane.h"

#include "ui/ClickableLabel.h"
#include "ui/CodeEditor.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace ui {

CodeEditorPane::CodeEditorPane(
    const QList<Page> &pages, const QString &counterName, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QHBoxLayout;
    m_stack = new QStackedLayout;
    for (int page = 0; page < pages.size(); ++page) {
        auto *tab = new ClickableLabel(pages.at(page).tabCaption, this);
        tab->setObjectName(pages.at(page).tabName);
        tab->setFrameShape(QFrame::Panel);
        tab->setMargin(3);
        tabs->addWidget(tab);
        m_tabs << tab;
        connect(tab, &ClickableLabel::clicked, this, [this, page] { showPage(page); });

        auto *editor = new CodeEditor(this);
        editor->setObjectName(pages.at(page).editorName);
        m_stack->addWidget(editor);
        m_editors << editor;
        connect(
            editor, &QPlainTextEdit::textChanged, this, [this, page] { emit textChanged(page); });
    }
    tabs->addStretch(1);
    m_counter = new QLabel(this);
    m_counter->setObjectName(counterName);
    tabs->addWidget(m_counter);
    layout->addLayout(tabs);
    layout->addLayout(m_stack, 1);
}

void CodeEditorPane::showPage(int page)
{
    if (page < 0 || page >= m_editors.size())
        return;
    m_current = page;
    m_stack->setCurrentIndex(page);
    for (int i = 0; i < m_tabs.size(); ++i) {
        QFont font = m_tabs.at(i)->font();
        font.setBold(i == page);
        m_tabs.at(i)->setFont(font);
        m_tabs.at(i)->setFrameShadow(i == page ? QFrame::Sunken : QFrame::Raised);
    }
    emit pageShown(page);
}

} // namespace ui
