#include "workbook/Error.h"
#include "workbook/detail/BiffReader.h"
#include "workbook/detail/WorkbookData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace workbook::detail {

using namespace Qt::StringLiterals;

namespace {

QString shownName(const QString &fileName)
{
    return fileName.isEmpty() ? u"工作簿"_s : QFileInfo(fileName).fileName();
}

} // namespace

void loadLegacy(
    WorkbookData &wb, const QByteArray &content, const QString &fileName, const QString &password)
{
    wb.sourceFormat = FileFormat::Biff;
    wb.rowLimit = kBiffRowLimit;
    wb.isTemplate = fileName.endsWith(u".xlt"_s, Qt::CaseInsensitive);
    BiffReader::read(wb, content, password, shownName(fileName));
    wb.readOnly = true;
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

QByteArray convertLegacyToOoxml(const QByteArray &content, const QString &fileName)
{
    const QString shown = shownName(fileName);
    const QString soffice = converterProgram();
    if (soffice.isEmpty())
        throw Unsupported(
            u"“%1”是旧格式(xls/xlt)工作簿，本程序需要修改它：请在Excel/WPS中将它另存为xlsx，"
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
    process.setArguments(
        { u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
            u"--norestore"_s, u"--convert-to"_s, u"xlsx"_s, u"--outdir"_s, dir.path(), input });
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
