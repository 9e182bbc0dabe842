#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace ui {

// Colours VBScript: keywords, string literals, numbers and comments (' and
// Rem). Works line by line, as VBScript's tokens never span lines.
class VbsHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit VbsHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    QRegularExpression m_keywords;
    QRegularExpression m_numbers;
    QTextCharFormat m_keywordFormat;
    QTextCharFormat m_stringFormat;
    QTextCharFormat m_numberFormat;
    QTextCharFormat m_commentFormat;
};

} // namespace ui
