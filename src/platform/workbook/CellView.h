#pragma once

// A cell as Worksheet::visitCells hands it over: its value without a copy of
// its text. The views point into the workbook or into the reader's buffers
// and are valid only during the call that received the CellView.

#include "workbook/CellValue.h"

#include <QStringView>

namespace workbook {

struct CellView
{
    int row = 0; // 1-based
    int column = 0; // 1-based
    CellType type = CellType::Empty; // Empty for a formula without a cached result
    double number = 0; // Number; DateTime as a serial in the 1900 system; Boolean 1/0
    QStringView text; // Text; ErrorCode's code
    QStringView format; // DateTime's number format

    // The same value as Worksheet::cell(row, column) gives.
    CellValue toValue() const;
};

} // namespace workbook
