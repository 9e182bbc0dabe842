#include "reports/DesktopPresenter.h"

#include "ooxml/SafeWrite.h"
#include "workbook/Workbook.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

QString iniValue(const QString &programFolder, const QString &key)
{
    const QString path = QDir(programFolder).filePath(u"tianbiao.ini"_s);
    if (!QFileInfo::exists(path))
        return {};
    QSettings config(path, QSettings::IniFormat);
    return config.value(u"settings/"_s + key).toString().trimmed();
}

QString defaultSpreadsheetApplication()
{
    QProcess query;
    query.start(u"xdg-mime"_s,
        { u"query"_s, u"default"_s,
            u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s });
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

} // namespace

DesktopPresenter::DesktopPresenter(Options options)
    : m_options(std::move(options))
{ }

DesktopPresenter::~DesktopPresenter() = default;

void DesktopPresenter::setStatusHandler(std::function<void(const QString &)> handler)
{
    m_statusHandler = std::move(handler);
}

QString DesktopPresenter::viewerCommand(const QString &programFolder)
{
    const QString fromEnv = qEnvironmentVariable("TIANBIAO_VIEWER").trimmed();
    return fromEnv.isEmpty() ? iniValue(programFolder, u"viewerCommand"_s) : fromEnv;
}

QString DesktopPresenter::viewerNameFor(const QString &programOrDesktopId)
{
    QString base = QFileInfo(programOrDesktopId).fileName().toLower();
    base.remove(u".desktop"_s);
    if (base.isEmpty())
        return u"默认表格程序"_s;
    if (base.contains(u"wps"_s) || base == u"et" || base.endsWith(u"-et"_s))
        return u"WPS 表格"_s;
    if (base.contains(u"libreoffice"_s) || base.contains(u"soffice"_s) || base == u"localc")
        return u"LibreOffice Calc"_s;
    if (base.contains(u"gnumeric"_s))
        return u"Gnumeric"_s;
    return base;
}

QString DesktopPresenter::viewerName() const
{
    if (m_viewerName.isEmpty()) {
        m_viewerName = iniValue(m_options.programFolder, u"viewerName"_s);
        if (m_viewerName.isEmpty()) {
            const QStringList command
                = QProcess::splitCommand(viewerCommand(m_options.programFolder));
            m_viewerName = viewerNameFor(
                command.isEmpty() ? defaultSpreadsheetApplication() : command.first());
        }
    }
    return m_viewerName;
}

void DesktopPresenter::setStatus(const QString &text)
{
    if (m_statusHandler)
        m_statusHandler(text);
}

void DesktopPresenter::beginWatching(const QString &title)
{
    if (m_progress)
        m_progress->begin(title);
}

void DesktopPresenter::step(const QString &text)
{
    if (m_progress)
        m_progress->step(text);
}

void DesktopPresenter::finishWatching()
{
    if (m_progress)
        m_progress->finish();
}

// A new numbered file in 报表输出/ (made private to the user when first
// created), taken exclusively so that parallel builds never share one.
QString DesktopPresenter::reserveOutputPath(const QString &name) const
{
    const QString folder = QDir(m_options.programFolder).filePath(u"报表输出"_s);
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(m_options.programFolder);
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            throw ooxml::FileError(u"无法创建报表输出文件夹：%1\n%2"_s.arg(
                QDir::toNativeSeparators(folder), ooxml::systemErrorText(errno)));
    }
    const QString file = outputFileName(name, QDateTime::currentDateTime());
    return ooxml::createNumberedFile(folder, file.chopped(5), u".xlsx"_s);
}

bool DesktopPresenter::openFile(const QString &path) const
{
    const QString command = viewerCommand(m_options.programFolder);
    if (command.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return false;
    const QString program = arguments.takeFirst();
    bool placed = false;
    for (QString &argument : arguments) {
        if (argument.contains(u"%f"_s)) {
            argument.replace(u"%f"_s, path);
            placed = true;
        }
    }
    if (!placed)
        arguments << path;
    return QProcess::startDetached(program, arguments);
}

Presentation DesktopPresenter::present(
    workbook::Workbook &book, const QString &name, const QString &password)
{
    Presentation result;
    QString reserved; // a numbered file of ours, removed when the save fails
    try {
        if (m_options.outputFile.isEmpty())
            reserved = result.filePath = reserveOutputPath(name);
        else
            result.filePath = QFileInfo(m_options.outputFile).absoluteFilePath();
        book.save(result.filePath, password);
    } catch (const ooxml::Error &error) {
        if (!reserved.isEmpty())
            QFile::remove(reserved);
        result.message = error.message();
        finishWatching();
        return result;
    }
    result.ok = true;
    finishWatching();
    if (m_options.openViewer) {
        result.opened = openFile(result.filePath);
        if (!result.opened)
            result.message = u"报表已保存为“%1”，但没能打开表格程序。请手工打开这个文件。"_s.arg(
                result.filePath);
    }
    return result;
}

} // namespace reports
