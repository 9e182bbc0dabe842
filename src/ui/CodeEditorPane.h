#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;

namespace ui {

class ClickableLabel;
class CodeEditor;

// Pages of script code shown one at a time behind a row of tabs: the tabs are
// framed labels (the shown page's bold and sunken), the row ends with a
// counter label whose text the owner writes, and each page is a CodeEditor
// (line numbers, VBScript colours). The owner names every widget, so the
// windows keep their control names.
//
//   auto *pane = new ui::CodeEditorPane(
//       { { u"Label1"_s, u"代码第1页"_s, u"Text1"_s }, … }, u"Label6"_s, this);
//   connect(pane, &ui::CodeEditorPane::textChanged, this, [](int page) { … });
//   pane->showPage(0);
class CodeEditorPane : public QWidget
{
    Q_OBJECT

public:
    struct Page
    {
        QString tabName;
        QString tabCaption;
        QString editorName;
    };

    CodeEditorPane(const QList<Page> &pages, const QString &counterName, QWidget *parent = nullptr);

    int pageCount() const { return int(m_editors.size()); }
    // Pages count from 0.
    CodeEditor *editor(int page) const { return m_editors.at(page); }
    int currentPage() const { return m_current; }
    QLabel *counter() const { return m_counter; }

    // Shows page `page` and marks its tab; emits pageShown. A click on a tab
    // does the same.
    void showPage(int page);

signals:
    void pageShown(int page);
    // The text of page `page` changed, by typing or by setPlainText.
    void textChanged(int page);

private:
    QList<ClickableLabel *> m_tabs;
    QList<CodeEditor *> m_editors;
    QLabel *m_counter;
    QStackedLayout *m_stack;
    int m_current = 0;
};

} // namespace ui
