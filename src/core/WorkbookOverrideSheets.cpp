#include "core/WorkbookOverrideSheets.h"

#include "workbook/Workbook.h"

#include <QDir>

namespace core {

using namespace Qt::StringLiterals;

WorkbookOverrideSheets::WorkbookOverrideSheets(const QString &programFolder)
    : m_book(std::make_unique<workbook::Workbook>(
        workbook::Workbook::open(pathIn(programFolder), QString(), workbook::OpenMode::ReadOnly)))
{ }

WorkbookOverrideSheets::~WorkbookOverrideSheets() = default;

QString WorkbookOverrideSheets::pathIn(const QString &programFolder)
{
    return QDir(programFolder).filePath(u"报表模板/excel版本设置.xls"_s);
}

QString WorkbookOverrideSheets::cellC(int sheet, int row) const
{
    if (sheet < 1 || sheet > m_book->sheetCount() || row < 1)
        return {};
    return m_book->sheet(sheet).cell(row, 3).toString();
}

} // namespace core
