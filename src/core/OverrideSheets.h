#pragma once

#include <QString>

namespace core {

// The table-override workbook used by schema creation: sheets 2 to 4 of
// 报表模板/excel版本设置.xls, column C (C2 a CREATE statement, C3 onwards seed
// statements). Sheet numbers are 1-based as the user sees them.
class OverrideSheets
{
public:
    virtual ~OverrideSheets() = default;

    // The text of cell C<row> of sheet `sheet` (untrimmed; empty when the cell
    // or the sheet is empty or missing). Throws std::runtime_error (or a
    // subclass) when the workbook cannot be read.
    virtual QString cellC(int sheet, int row) const = 0;
};

// Overrides with no cells at all: schema creation then uses its built-in
// statements and seed rows.
class NoOverrideSheets : public OverrideSheets
{
public:
    QString cellC(int, int) const override { return {}; }
};

} // namespace core
