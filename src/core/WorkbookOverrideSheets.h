#pragma once

#include "core/OverrideSheets.h"

#include <QString>

#include <memory>

namespace workbook {
class Workbook;
}

namespace core {

// The table overrides read from sheets 2 to 4 of the switch-sheet workbook
// (报表模板/excel版本设置.xls below the program folder), opened read-only
// and without a password for the lifetime of the object.
class WorkbookOverrideSheets : public OverrideSheets
{
public:
    // Opens the workbook below `programFolder`. Throws workbook::Error (a
    // std::runtime_error) when it is missing or unreadable.
    explicit WorkbookOverrideSheets(const QString &programFolder);
    ~WorkbookOverrideSheets() override;

    static QString pathIn(const QString &programFolder);

    QString cellC(int sheet, int row) const override;

private:
    std::unique_ptr<workbook::Workbook> m_book;
};

// The same workbook, opened when schema creation first reads a cell, so that
// a missing or unreadable workbook fails the run at that point (an exception
// from cellC).
class LazyWorkbookOverrideSheets : public OverrideSheets
{
public:
    explicit LazyWorkbookOverrideSheets(QString programFolder)
        : m_programFolder(std::move(programFolder))
    { }

    QString cellC(int sheet, int row) const override
    {
        if (!m_sheets)
            m_sheets = std::make_unique<WorkbookOverrideSheets>(m_programFolder);
        return m_sheets->cellC(sheet, row);
    }

private:
    QString m_programFolder;
    mutable std::unique_ptr<WorkbookOverrideSheets> m_sheets;
};

} // namespace core
