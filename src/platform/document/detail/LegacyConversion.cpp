#include "document/detail/LegacyConversion.h"

#include "document/Error.h"
#include "officecrypto/CompoundFileReader.h"
#include "officecrypto/OfficeCrypto.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace document::detail {

using namespace Qt::StringLiterals;

bool isLegacyWordDocument(const QByteArray &content)
{
    if (!officecrypto::isCompoundFile(content))
        return false;
    try {
        return officecrypto::CompoundFileReader(content).hasStream(u"WordDocument"_s);
    } catch (const officecrypto::Error &) {
        return false;
    }
}

QByteArray convertLegacyDocument(const QByteArray &content, const QString &shownName)
{
    QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        soffice = QStandardPaths::findExecutable(u"libreoffice"_s);
    if (soffice.isEmpty())
        throw Unsupported(
            u"“%1”是旧格式(doc)的Word文档，本程序需要修改它：请在Word/WPS中将它另存为docx，"
            "或安装LibreOffice后再试"_s.arg(shownName));

    QTemporaryDir dir;
    if (!dir.isValid())
        throw FileError(u"无法创建临时文件夹，不能转换“%1”"_s.arg(shownName), dir.errorString());
    const QString input = dir.filePath(u"legacy.doc"_s);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            throw FileError(u"无法写入临时文件，不能转换“%1”"_s.arg(shownName), file.errorString());
    }
    QProcess process;
    process.setProgram(soffice);
    // A profile of its own, so a conversion never collides with a running LibreOffice.
    process.setArguments({ u"-env:UserInstallation="_s
            + QUrl::fromLocalFile(dir.filePath(u"profile"_s)).toString(QUrl::FullyEncoded),
        u"--headless"_s, u"--norestore"_s, u"--convert-to"_s, u"docx"_s, u"--outdir"_s, dir.path(),
        input });
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        throw Error(u"转换“%1”为docx失败（LibreOffice无响应），请在Word/WPS中将它另存为docx"_s.arg(
            shownName));
    }
    QFile output(dir.filePath(u"legacy.docx"_s));
    if (process.exitCode() != 0 || !output.open(QIODevice::ReadOnly))
        throw Error(u"转换“%1”为docx失败，请在Word/WPS中将它另存为docx"_s.arg(shownName),
            QString::fromLocal8Bit(process.readAll()));
    return output.readAll();
}

} // namespace document::detail
