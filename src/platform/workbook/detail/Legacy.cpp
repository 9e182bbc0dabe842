#include "workbook/Error.h"
#include "workbook/detail/WorkbookData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <freexl.h>

#ifdef TIANBIAO_HAVE_OFFICECRYPTO
#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/OfficeCrypto.h"
#endif

namespace workbook::detail {

using namespace Qt::StringLiterals;

namespace {

QString shownName(const QString &fileName)
{
    return fileName.isEmpty() ? u"工作簿"_s : QFileInfo(fileName).fileName();
}

class FreexlHandle
{
public:
    ~FreexlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
    const void *handle = nullptr;
};

// Style indices of the synthetic style table of a legacy workbook.
enum LegacyStyle : uint32_t { General = 0, DateStyle = 1, DateTimeStyle = 2, TimeStyle = 3 };

} // namespace

void loadLegacy(WorkbookData &wb, const QByteArray &content, const QString &fileName)
{
    const QString shown = shownName(fileName);
    QTemporaryDir dir;
    if (!dir.isValid())
        throw FileError(u"无法创建临时文件夹"_s, dir.errorString());
    const QString path = dir.filePath(u"legacy.xls"_s);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw FileError(u"无法写入临时文件"_s, file.errorString());
    }
    FreexlHandle xl;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &xl.handle);
    if (rc != FREEXL_OK)
        throw FormatError(u"“%1”不是可读取的Excel工作簿"_s.arg(shown), u"freexl_open %1"_s.arg(rc));
    unsigned int info = 0;
    if (freexl_get_info(xl.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        throw Unsupported(u"“%1”是带密码的旧格式工作簿，请先在Excel/WPS中另存为xlsx"_s.arg(shown));
    unsigned int sheetCount = 0;
    if (freexl_get_info(xl.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        throw FormatError(u"“%1”中没有工作表"_s.arg(shown));

    wb.sourceFormat = FileFormat::Biff;
    wb.readOnly = true;
    wb.rowLimit = kBiffRowLimit;
    wb.isTemplate = fileName.endsWith(u".xlt"_s, Qt::CaseInsensitive);
    wb.styles.loaded = true;
    wb.styles.customFormats = {{164, u"yyyy-mm-dd"_s}, {165, u"yyyy-mm-dd hh:mm:ss"_s}, {166, u"hh:mm:ss"_s}};
    wb.styles.xfFormat = {0, 164, 165, 166};
    wb.styles.xfs.resize(4);

    for (unsigned int s = 0; s < sheetCount && s < 65535; ++s) {
        Sheet sheet;
        const char *name = nullptr;
        if (freexl_get_worksheet_name(xl.handle, static_cast<unsigned short>(s), &name) == FREEXL_OK && name)
            sheet.name = QString::fromUtf8(name);
        sheet.split = true;
        sheet.cellsLoaded = true;
        if (freexl_select_active_worksheet(xl.handle, static_cast<unsigned short>(s)) != FREEXL_OK)
            throw FormatError(u"“%1”已损坏，无法读取"_s.arg(shown));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xl.handle, &rows, &columns) != FREEXL_OK)
            throw FormatError(u"“%1”已损坏，无法读取"_s.arg(shown));
        rows = std::min<unsigned int>(rows, kBiffRowLimit);
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns && c < 256; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(xl.handle, r, c, &v) != FREEXL_OK)
                    continue;
                Cell cell;
                cell.column = uint16_t(c + 1);
                switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.kind = CellKind::Number;
                    cell.number = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.kind = CellKind::Number;
                    cell.number = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.kind = CellKind::String;
                    cell.index = wb.strings.add(QString::fromUtf8(v.value.text_value));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    const QString text = QString::fromUtf8(v.value.text_value);
                    QDateTime dt;
                    if (v.type == FREEXL_CELL_DATE)
                        dt = QDateTime(QDate::fromString(text, u"yyyy-MM-dd"_s), QTime(0, 0), Qt::UTC);
                    else if (v.type == FREEXL_CELL_DATETIME)
                        dt = QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
                    else
                        dt = QDateTime(QDate(1899, 12, 30), QTime::fromString(text, u"HH:mm:ss"_s), Qt::UTC);
                    if (!dt.isValid())
                        continue;
                    dt.setTimeSpec(Qt::UTC);
                    double serial = CellValue::serialFromDateTime(dt);
                    if (v.type == FREEXL_CELL_TIME)
                        serial -= std::floor(serial);
                    cell.kind = CellKind::Number;
                    cell.number = serial;
                    cell.style = v.type == FREEXL_CELL_DATE       ? DateStyle
                                 : v.type == FREEXL_CELL_DATETIME ? DateTimeStyle
                                                                  : TimeStyle;
                    break;
                }
                default:
                    continue;
                }
                sheet.rows[int(r) + 1].cells.push_back(cell);
            }
        }
        wb.sheets.push_back(std::move(sheet));
    }
}

namespace {

QString converterProgram()
{
    QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        soffice = QStandardPaths::findExecutable(u"libreoffice"_s);
    return soffice;
}

} // namespace

bool legacyConverterInstalled()
{
    return !converterProgram().isEmpty();
}

bool legacyHasFormulas(const QByteArray &content)
{
#ifdef TIANBIAO_HAVE_OFFICECRYPTO
    try {
        const officecrypto::CompoundFileReader file(content);
        const QString name = file.hasStream(u"Workbook"_s) ? u"Workbook"_s : u"Book"_s;
        if (!file.hasStream(name))
            return false;
        const QByteArray stream = file.stream(name);
        // BIFF records: type (2 bytes), length (2 bytes), data. FORMULA is 0x0006.
        const auto *p = reinterpret_cast<const unsigned char *>(stream.constData());
        qsizetype at = 0;
        while (at + 4 <= stream.size()) {
            const int type = p[at] | (p[at + 1] << 8);
            const int length = p[at + 2] | (p[at + 3] << 8);
            if (type == 0x0006)
                return true;
            at += 4 + length;
        }
    } catch (const officecrypto::Error &) {
    }
#else
    Q_UNUSED(content);
#endif
    return false;
}

QByteArray convertLegacyToOoxml(const QByteArray &content, const QString &fileName)
{
    const QString shown = shownName(fileName);
    const QString soffice = converterProgram();
    if (soffice.isEmpty())
        throw Unsupported(u"“%1”是旧格式(xls/xlt)工作簿，本程序需要修改它：请在Excel/WPS中将它另存为xlsx，"
                          "或安装LibreOffice后再试"_s.arg(shown));
    QTemporaryDir dir;
    if (!dir.isValid())
        throw FileError(u"无法创建临时文件夹"_s, dir.errorString());
    const QString input = dir.filePath(u"legacy.xls"_s);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw FileError(u"无法写入临时文件"_s, file.errorString());
    }
    QProcess process;
    process.setProgram(soffice);
    // A profile of its own, so conversions never collide with a running LibreOffice.
    process.setArguments({u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                          u"--norestore"_s, u"--convert-to"_s, u"xlsx"_s, u"--outdir"_s, dir.path(), input});
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        throw Error(u"转换“%1”为xlsx失败（LibreOffice无响应）"_s.arg(shown));
    }
    QFile output(dir.filePath(u"legacy.xlsx"_s));
    if (process.exitCode() != 0 || !output.open(QIODevice::ReadOnly))
        throw Error(u"转换“%1”为xlsx失败，请在Excel/WPS中将它另存为xlsx"_s.arg(shown),
                    QString::fromLocal8Bit(process.readAll()));
    return output.readAll();
}

} // namespace workbook::detail
