#include "platform/sql/ColumnInfo.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace sql {

using namespace Qt::StringLiterals;

namespace {

ColumnInfo::Kind kindOf(const QString &lowerType)
{
    if (lowerType.contains(u"char"_s) || lowerType.contains(u"text"_s)
        || lowerType.contains(u"clob"_s))
        return ColumnInfo::Kind::Text;
    if (lowerType.contains(u"int"_s))
        return ColumnInfo::Kind::Integer;
    for (const QString &word :
        { u"float"_s, u"real"_s, u"double"_s, u"numeric"_s, u"decimal"_s, u"money"_s }) {
        if (lowerType.contains(word))
            return ColumnInfo::Kind::Real;
    }
    return ColumnInfo::Kind::Other;
}

void setIntegerRange(ColumnInfo &column, const QString &lowerType)
{
    if (lowerType.contains(u"bigint"_s)) {
        column.minimum = std::numeric_limits<qint64>::min();
        column.maximum = std::numeric_limits<qint64>::max();
    } else if (lowerType.contains(u"tinyint"_s)) {
        column.minimum = 0;
        column.maximum = 255;
    } else if (lowerType.contains(u"smallint"_s)) {
        column.minimum = std::numeric_limits<qint16>::min();
        column.maximum = std::numeric_limits<qint16>::max();
    } else {
        column.minimum = std::numeric_limits<qint32>::min();
        column.maximum = std::numeric_limits<qint32>::max();
    }
}

Error refused(const QString &message)
{
    return Error { message, {} };
}

} // namespace

ColumnInfo ColumnInfo::fromCatalogue(
    const QString &name, const QString &type, bool nullable, const QVariant &length)
{
    ColumnInfo column;
    column.name = name;
    column.typeName = type;
    column.nullable = nullable;
    const QString lower = type.trimmed().toLower();
    column.kind = kindOf(lower);
    if (column.kind == Kind::Integer)
        setIntegerRange(column, lower);
    if (column.kind == Kind::Text) {
        bool ok = false;
        const int reported = length.isNull() ? -1 : length.toInt(&ok);
        if (ok && reported > 0) {
            column.maxLength = reported;
        } else if (length.isNull()) {
            static const QRegularExpression size(uR"(\(\s*(\d+)\s*\))"_s);
            const QRegularExpressionMatch match = size.match(lower);
            if (match.hasMatch())
                column.maxLength = match.captured(1).toInt();
        }
    }
    return column;
}

Result<QVariant> ColumnInfo::convert(const QVariant &typed) const
{
    const bool isNull = typed.isNull() || !typed.isValid();
    const QString text = isNull ? QString() : typed.toString();
    const bool number = kind == Kind::Integer || kind == Kind::Real;
    if (isNull || (number && text.trimmed().isEmpty()) || (kind == Kind::Other && text.isEmpty())) {
        if (!nullable)
            return refused(u"“%1”列不能为空。"_s.arg(name));
        return QVariant();
    }
    switch (kind) {
    case Kind::Integer: {
        bool ok = false;
        const qint64 value = QLocale::c().toLongLong(text.trimmed(), &ok);
        if (!ok)
            return refused(u"“%1”列只能填写整数，“%2”不是整数。"_s.arg(name, text));
        if (value < minimum || value > maximum)
            return refused(u"“%1”列填写的数字“%2”超出了这一列能存的范围（%3 到 %4）。"_s.arg(
                name, text, QString::number(minimum), QString::number(maximum)));
        return QVariant(value);
    }
    case Kind::Real: {
        bool ok = false;
        const double value = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok || !std::isfinite(value))
            return refused(u"“%1”列只能填写数字，“%2”不是数字。"_s.arg(name, text));
        return QVariant(value);
    }
    case Kind::Text:
        if (maxLength > 0 && text.size() > maxLength)
            return refused(u"“%1”列最多能填写%2个字符，填写的内容有%3个字符。"_s.arg(
                name, QString::number(maxLength), QString::number(text.size())));
        return QVariant(text);
    case Kind::Other:
        break;
    }
    return QVariant(text);
}

} // namespace sql
