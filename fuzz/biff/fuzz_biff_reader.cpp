// libFuzzer target for the legacy (BIFF5/BIFF8) workbook reader.
//
// Input: a workbook stream (BIFF records, as in the "Workbook" stream of an
// .xls); one that starts with the compound-file signature is read as a whole
// .xls instead. It is read without a password and with the password of the
// encrypted seed, and every cell of every sheet is then visited.

#include "workbook/Error.h"
#include "workbook/Workbook.h"
#include "workbook/detail/BiffReader.h"
#include "workbook/detail/WorkbookData.h"

#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

void visit(detail::WorkbookData &wb)
{
    for (detail::Sheet &sheet : wb.sheets)
        for (const auto &[row, cells] : sheet.rows)
            for (const detail::Cell &cell : cells.cells)
                (void)wb.valueOf(sheet, cell).toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &password : { QString(), u"密码abc"_s }) {
        try {
            if (input.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
                Workbook book = Workbook::fromData(input, password, OpenMode::ReadOnly);
                for (int s = 1; s <= book.sheetCount(); ++s)
                    book.sheet(s).forEachCell(
                        [](int, int, const CellValue &v) { (void)v.toString(); });
            } else {
                detail::WorkbookData wb;
                detail::BiffReader::readStream(wb, input, password, u"fuzz.xls"_s);
                visit(wb);
            }
        } catch (const Error &) { }
    }
    return 0;
}
