#pragma once

#include "platform/sql/Result.h"

#include <QString>
#include <QVariant>

namespace sql {

// One column of a table as the catalogue declares it, and how a typed text
// becomes a value of that column. The conversion is the same on every
// backend, so that a grid refuses the same input everywhere instead of
// storing it on one server, refusing it on the next and turning it into 0 on
// the third.
struct ColumnInfo
{
    enum class Kind {
        Text, // char, varchar, nvarchar, text
        Integer, // int, integer, smallint, tinyint, bigint
        Real, // float, real, double precision, numeric, decimal, money
        Other, // anything else: the typed text goes as it is
    };

    QString name;
    QString typeName; // as the catalogue spells it ("nvarchar(50)", "integer")
    Kind kind = Kind::Other;
    bool nullable = true;
    int maxLength = -1; // characters a text column holds; -1 when unbounded
    qint64 minimum = 0; // the range of an integer column
    qint64 maximum = 0;

    // The column described by a catalogue row: `type` as the catalogue gives
    // it, `length` its character length where it reports one (else taken
    // from "(n)" in the type name).
    static ColumnInfo fromCatalogue(
        const QString &name, const QString &type, bool nullable, const QVariant &length = {});

    // The value to store for `typed` (what the user typed into a cell):
    // - number columns take a number only (blanks around it are ignored);
    //   an empty text is NULL, refused when the column is NOT NULL;
    // - text columns take the text as typed, refused when longer than the
    //   column holds;
    // - a NULL is refused by a NOT NULL column.
    // A refusal is an Error whose message names the column (no statement).
    Result<QVariant> convert(const QVariant &typed) const;
};

} // namespace sql
