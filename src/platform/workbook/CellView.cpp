#include "workbook/CellView.h"

namespace workbook {

CellValue CellView::toValue() const
{
    switch (type) {
    case CellType::Empty:
        return {};
    case CellType::Number:
        return CellValue::number(number);
    case CellType::Text:
        return CellValue::text(text.toString());
    case CellType::Boolean:
        return CellValue::boolean(number != 0);
    case CellType::DateTime:
        return CellValue::dateTime(number, format.toString());
    case CellType::ErrorCode:
        return CellValue::error(text.toString());
    }
    return {};
}

} // namespace workbook
