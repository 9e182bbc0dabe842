#include "workbook/CellReference.h"

#include "workbook/Error.h"

namespace workbook {

using namespace Qt::StringLiterals;

QString columnLetters(int column)
{
    if (column < 1 || column > kMaxColumns)
        throw InvalidReference(u"列号超出范围：%1"_s.arg(column));
    QString letters;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        letters.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

int columnNumber(const QString &letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        throw InvalidReference(u"不是有效的列字母：%1"_s.arg(letters));
    int column = 0;
    for (const QChar ch : letters) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            throw InvalidReference(u"不是有效的列字母：%1"_s.arg(letters));
        column = column * 26 + (c - u'A' + 1);
    }
    if (column > kMaxColumns)
        throw InvalidReference(u"不是有效的列字母：%1"_s.arg(letters));
    return column;
}

CellAddress CellAddress::parse(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && t[i] == u'$')
        ++i;
    const qsizetype letterStart = i;
    while (i < t.size() && t[i].isLetter() && t[i].unicode() < 128)
        ++i;
    const QString letters = t.mid(letterStart, i - letterStart);
    if (i < t.size() && t[i] == u'$')
        ++i;
    const QString digits = t.mid(i);
    bool ok = false;
    const int row = digits.toInt(&ok);
    if (letters.isEmpty() || !ok || digits.isEmpty() || !digits[0].isDigit() || row < 1
        || row > kOoxmlRowLimit)
        throw InvalidReference(u"不是有效的单元格地址：%1"_s.arg(text));
    for (const QChar ch : digits)
        if (!ch.isDigit())
            throw InvalidReference(u"不是有效的单元格地址：%1"_s.arg(text));
    return { row, columnNumber(letters) };
}

QString CellAddress::toString() const
{
    return columnLetters(column) + QString::number(row);
}

CellRange CellRange::parse(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) {
        const CellAddress a = CellAddress::parse(text);
        return { a, a };
    }
    CellAddress a = CellAddress::parse(text.left(colon));
    CellAddress b = CellAddress::parse(text.mid(colon + 1));
    return { { std::min(a.row, b.row), std::min(a.column, b.column) },
        { std::max(a.row, b.row), std::max(a.column, b.column) } };
}

QString CellRange::toString() const
{
    if (first == last)
        return first.toString();
    return first.toString() + u':' + last.toString();
}

} // namespace workbook
