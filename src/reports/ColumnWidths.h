#pragma once

// Column widths of a written sheet, so that dates and texts show whole when
// the workbook is opened instead of "#####" or cut-off text.

class QString;

namespace workbook {
class Worksheet;
}

namespace reports {

// The width of a text in the spreadsheet's character units: Chinese and
// other full-width characters take two, others one; of a text with line
// breaks, its longest line.
int displayWidth(const QString &text);

// Widens each used column of `sheet` to its longest shown value (the heading
// and every value, dates as their format shows them) plus a margin, within
// `maximum` characters; a column never gets narrower than the sheet's default.
void fitColumnWidths(workbook::Worksheet &sheet, double maximum);

} // namespace reports
