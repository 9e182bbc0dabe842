#include "reports/ColumnWidths.h"

#include "workbook/Worksheet.h"

#include <QString>

#include <algorithm>
#include <map>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

constexpr double kDefaultWidth = 8.43; // the spreadsheet's standard column
constexpr double kMargin = 2; // room either side of the text

bool isFullWidth(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF)
        || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
        || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The text a cell shows with the sheet's usual formats.
int shownWidth(
    const workbook::Worksheet &sheet, int row, int column, const workbook::CellValue &value)
{
    switch (value.type()) {
    case workbook::CellType::Empty:
        return 0;
    case workbook::CellType::DateTime: {
        // "2023/12/31" or "2023/12/31 23:59:59" (the default date formats)
        const QString format = sheet.numberFormat(row, column);
        return format.contains(u'h', Qt::CaseInsensitive) ? 19 : 10;
    }
    case workbook::CellType::Number:
        // General shows at most 11 significant characters.
        return int(std::min<qsizetype>(QString::number(value.toDouble(), 'g', 11).size(), 12));
    case workbook::CellType::Boolean:
        return 5;
    case workbook::CellType::Text:
    case workbook::CellType::ErrorCode:
        return displayWidth(value.toString());
    }
    return 0;
}

} // namespace

int displayWidth(const QString &text)
{
    int longest = 0;
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n' || c == U'\r') {
            width = 0;
            continue;
        }
        width += isFullWidth(c) ? 2 : 1;
        longest = std::max(longest, width);
    }
    return longest;
}

void fitColumnWidths(workbook::Worksheet &sheet, double maximum)
{
    std::map<int, int> widest; // column → characters
    sheet.forEachCell([&](int row, int column, const workbook::CellValue &value) {
        int &w = widest[column];
        w = std::max(w, shownWidth(sheet, row, column, value));
    });
    for (const auto &[column, characters] : widest) {
        const double width = std::min(maximum, characters + kMargin);
        if (width > kDefaultWidth)
            sheet.setColumnWidth(column, width);
    }
}

} // namespace reports
