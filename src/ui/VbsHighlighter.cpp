#include "ui/VbsHighlighter.h"

namespace ui {

using namespace Qt::StringLiterals;

VbsHighlighter::VbsHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
    , m_keywords(
          uR"(\b(and|as|byref|byval|call|case|class|const|dim|do|each|else|elseif|empty|end|eqv|erase|error|exit|explicit|false|for|function|get|goto|if|imp|in|is|let|loop|mod|new|next|not|nothing|null|on|option|or|preserve|private|property|public|redim|rem|resume|select|set|step|sub|then|to|true|until|wend|while|with|xor)\b)"_s,
          QRegularExpression::CaseInsensitiveOption)
    , m_numbers(uR"(\b\d+(\.\d+)?([eE][+-]?\d+)?\b|&[hH][0-9a-fA-F]+\b)"_s)
{
    m_keywordFormat.setForeground(QColor(0x00, 0x00, 0xc0));
    m_keywordFormat.setFontWeight(QFont::Bold);
    m_stringFormat.setForeground(QColor(0xa3, 0x15, 0x15));
    m_numberFormat.setForeground(QColor(0x09, 0x86, 0x58));
    m_commentFormat.setForeground(QColor(0x00, 0x80, 0x00));
}

void VbsHighlighter::highlightBlock(const QString &text)
{
    // Strings first: a quote inside a string is doubled; an apostrophe or
    // "Rem" outside strings starts a comment to the end of the line.
    QList<std::pair<qsizetype, qsizetype>> strings;
    qsizetype commentStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"') {
            qsizetype end = i + 1;
            while (end < text.size()) {
                if (text.at(end) == u'"') {
                    if (end + 1 < text.size() && text.at(end + 1) == u'"') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            strings.append({ i, std::min(end, text.size() - 1) });
            i = end;
            continue;
        }
        const bool remHere = (c == u'r' || c == u'R')
            && text.mid(i, 3).compare(u"rem"_s, Qt::CaseInsensitive) == 0
            && (i == 0 || !text.at(i - 1).isLetterOrNumber())
            && (i + 3 >= text.size() || !text.at(i + 3).isLetterOrNumber());
        if (c == u'\'' || remHere) {
            commentStart = i;
            break;
        }
    }
    const qsizetype codeEnd = commentStart < 0 ? text.size() : commentStart;
    const auto inString = [&](qsizetype at) {
        for (const auto &[from, to] : strings) {
            if (at >= from && at <= to)
                return true;
        }
        return false;
    };
    for (QRegularExpressionMatchIterator it = m_keywords.globalMatch(text.left(codeEnd));
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!inString(match.capturedStart()))
            setFormat(int(match.capturedStart()), int(match.capturedLength()), m_keywordFormat);
    }
    for (QRegularExpressionMatchIterator it = m_numbers.globalMatch(text.left(codeEnd));
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!inString(match.capturedStart()))
            setFormat(int(match.capturedStart()), int(match.capturedLength()), m_numberFormat);
    }
    for (const auto &[from, to] : strings)
        setFormat(int(from), int(to - from + 1), m_stringFormat);
    if (commentStart >= 0)
        setFormat(int(commentStart), int(text.size() - commentStart), m_commentFormat);
}

} // namespace ui
