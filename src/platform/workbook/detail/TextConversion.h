#pragma once

// Reading numbers and dates out of cell texts, as the spreadsheet does when
// a text is multiplied by 1.

#include <QString>

#include <optional>

namespace workbook::detail {

// "12", " -3.5 ", "1,234.5", "1e3", ".5", "12%", "(7)" → the number; anything
// else (empty, "abc", "1,23", "0x10", "1 2", out of range) → nullopt.
std::optional<double> parseNumericText(const QString &text);

// "2023-01-05", "2023/1/5", "2023.1.5", "2023年1月5日", each optionally with a
// time "8:30" or "08:30:15" (or ISO "T"), → the 1900-system serial; nullopt
// for texts that are not a valid calendar date.
std::optional<double> parseDateText(const QString &text);

} // namespace workbook::detail
