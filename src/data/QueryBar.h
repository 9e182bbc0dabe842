#pragma once

#include "platform/sql/Result.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace sql {
class Connection;
}

namespace data {

// The texts of the query bar when a button is pressed, as typed.
struct QueryBarInput
{
    QString field; // Combo1
    QString op; // Combo2: "包含" or "等于"
    QString value; // Text1
    QString low; // Text3: lowest 序号
    QString high; // Text2: highest 序号
};

// The WHERE pieces the query bar describes, in order.
struct Selection
{
    QStringList pieces;

    bool isEmpty() const { return pieces.isEmpty(); }
    QString where() const { return pieces.join(u" and "); }
};

// What a selection is for: the grid query (audit piece when the table needs
// audit; the "no common fields" placeholder is no field) or a change by
// audit, un-audit or deletion (no audit piece; every matching row, not only
// those the grid shows).
enum class SelectionKind { Query, Change };

// The outcome of building a selection.
struct SelectionResult
{
    enum class State {
        Built, // `selection` holds the pieces (possibly none)
        NoStatement, // Change with a value and an operator that is neither
                     // "包含" nor "等于": nothing is to run
        Failed, // `error` says why (unknown field, invalid operator)
    };
    State state = State::Built;
    Selection selection;
    sql::Error error;
};

// Builds the query bar's WHERE pieces. The field must be a column of `table`
// (checked against the catalogue, written in the catalogue's spelling and
// quoted by the dialect); the value is placed doubled, so a typed quote is
// data. Bounds count only when numeric.
class QueryBar
{
public:
    // Combo1's only item when "所有表" is chosen for a report without
    // 多表数据源相同的字段.
    static QString noCommonFields();

    // A bound's value printed as a plain number, or empty when the trimmed
    // text is not numeric.
    static QString boundValue(const QString &text);

    static SelectionResult build(sql::Connection &connection, const QString &table,
        const QueryBarInput &input, SelectionKind kind, const QString &auditRequired = {});
};

} // namespace data
