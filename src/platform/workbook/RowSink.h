#pragma once

// Receives the rows of a worksheet streamed while its workbook is saved (see
// Worksheet::streamRowsOnSave): each row goes straight into the saved file.

#include <QVariantList>

namespace workbook {

class RowSink
{
public:
    virtual ~RowSink() = default;
    // Writes `values` into row `row` from column `column`, converted as
    // Worksheet::writeRows converts them (texts are written inline in their
    // cells; NULL leaves a cell empty). Rows come top-down: a row not below
    // the previous one, a row past the row limit, values past the last column
    // or a text over 32767 characters throw InvalidReference.
    virtual void writeRow(int row, int column, const QVariantList &values) = 0;
    // Rows written so far.
    virtual int rowCount() const = 0;
};

} // namespace workbook
