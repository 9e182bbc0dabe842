#pragma once

#include <QPlainTextEdit>

namespace ui {

class VbsHighlighter;

// A plain-text editor for script code: line numbers in a margin on the left,
// VBScript highlighting, no line wrapping (both scroll bars), a fixed-pitch
// font.
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeEditor(QWidget *parent = nullptr);
    ~CodeEditor() override;

    // The width of the line-number margin for the current line count.
    int lineNumberWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class LineNumbers;
    friend class LineNumbers;

    void paintLineNumbers(QPaintEvent *event);
    void updateMargin();

    LineNumbers *m_lineNumbers;
    VbsHighlighter *m_highlighter;
};

} // namespace ui
