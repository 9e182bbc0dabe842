#include "reports/DesktopPresenter.h"

#include "workbook/Workbook.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QUrl>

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

QString DesktopPresenter::nextOutputPath(const QString &name) const
{
    if (!m_options.outputFile.isEmpty())
        return QFileInfo(m_options.outputFile).absoluteFilePath();
    const QDir folder(QDir(m_options.programFolder).filePath(u"报表输出"_s));
    const QString file = outputFileName(name, QDateTime::currentDateTime());
    QString path = folder.filePath(file);
    // Two builds of one report within a second get numbered files.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(file.chopped(5) + u'-' + QString::number(n) + u".xlsx"_s);
    return path;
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

Presentation DesktopPresenter::present(workbook::Workbook &book, const QString &name,
                                       const QString &password)
{
    Presentation result;
    result.filePath = nextOutputPath(name);
    if (!QDir().mkpath(QFileInfo(result.filePath).absolutePath())) {
        result.message
            = u"无法创建报表输出文件夹：%1"_s.arg(QFileInfo(result.filePath).absolutePath());
        finishWatching();
        return result;
    }
    try {
        book.save(result.filePath, password);
    } catch (const workbook::Error &error) {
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
