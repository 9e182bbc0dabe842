// Sheets larger than one inflated piece are parsed piece by piece: every cell
// comes back whatever piece boundary its row straddled.

#include "workbook/Workbook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

// Row r (1-based) of the sheet: a mix of kinds, rows 7, 14, … left out.
QVariantList rowValues(int r)
{
    return { r, u"名称 & <%1>"_s.arg(r), u"  %1 "_s.arg(r * 3), double(r) / 8, r % 3 == 0,
        QVariant() };
}

TEST(StreamedRead, EveryCellOfAManyPieceSheetComesBack)
{
    constexpr int kRows = 60000; // some megabytes of sheet XML
    QTemporaryDir dir;
    const QString path = dir.filePath(u"large.xlsx"_s);
    {
        Workbook book = Workbook::create();
        Worksheet sheet = book.sheet(1);
        QList<QVariantList> rows;
        for (int i = 1; i <= kRows; ++i)
            rows.append(i % 7 == 0 ? QVariantList {} : rowValues(i));
        sheet.writeBlock(1, 1, rows);
        sheet.setFormula(kRows + 1, 1, u"SUM(A1:A%1)"_s.arg(kRows));
        sheet.setZoom(85);
        book.save(path);
    }
    Workbook book = Workbook::open(path, {}, OpenMode::ReadOnly);
    Worksheet sheet = book.sheet(1);
    int mismatches = 0;
    for (int i = 1; i <= kRows && mismatches < 5; ++i) {
        const QVariantList expected = i % 7 == 0 ? QVariantList(6) : rowValues(i);
        for (int c = 1; c <= 6; ++c) {
            const CellValue v = sheet.cell(i, c);
            const QVariant want = expected.at(c - 1);
            const bool same = want.isNull() ? v.isEmpty()
                : want.typeId() == QMetaType::QString
                ? v.type() == CellType::Text && v.toString() == want.toString()
                : want.typeId() == QMetaType::Bool
                ? v.type() == CellType::Boolean && v.toBool() == want.toBool()
                : v.toDouble() == want.toDouble();
            if (!same) {
                ++mismatches;
                ADD_FAILURE() << "row " << i << " column " << c << ": "
                              << v.toString().toStdString();
            }
        }
    }
    EXPECT_EQ(sheet.formula(kRows + 1, 1), u"SUM(A1:A%1)"_s.arg(kRows));
    EXPECT_EQ(sheet.extent(), (CellAddress { kRows + 1, 5 }));
    // The head and tail around the rows were kept.
    EXPECT_EQ(sheet.zoom(), 85);
}

} // namespace
