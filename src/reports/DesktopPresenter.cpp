#include "reports/DesktopPresenter.h"

#include "workbook/Workbook.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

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
    return folder.filePath(outputFileName(name, QDateTime::currentDateTime()));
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

Presentation DesktopPresenter::present(workbook::Workbook &book, const QString &name)
{
    Presentation result;
    result.filePath = nextOutputPath(name);
    if (!QDir().mkpath(QFileInfo(result.filePath).absolutePath())) {
        result.message
            = u"无法创建报表输出文件夹：%1"_s.arg(QFileInfo(result.filePath).absolutePath());
        finishWatching();
        return result;
    }
    QByteArray content;
    try {
        content = book.saveToData();
    } catch (const workbook::Error &error) {
        result.message = error.message();
        finishWatching();
        return result;
    }
    // A name in 报表输出/ is always a new file; a file named by the caller is
    // replaced.
    const bool exclusive = m_options.outputFile.isEmpty();
    // Two builds of one report within a second get numbered files.
    QString path = result.filePath;
    for (int n = 2;; ++n) {
        const PlaceResult placed = placeFile(content, path, exclusive);
        if (placed == PlaceResult::Placed)
            break;
        if (placed == PlaceResult::NameTaken) {
            path = result.filePath.chopped(5) + u'-' + QString::number(n) + u".xlsx"_s;
            continue;
        }
        result.message = u"无法写入文件：%1"_s.arg(QDir::toNativeSeparators(path));
        finishWatching();
        return result;
    }
    result.filePath = path;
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

DesktopPresenter::PlaceResult DesktopPresenter::placeFile(
    const QByteArray &content, const QString &path, bool exclusive)
{
    // The content goes to a new temporary file of the same folder first, so
    // a half-written file never carries the name.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + u"/.tianbiao-XXXXXX.part"_s);
    if (!temporary.open() || temporary.write(content) != content.size() || !temporary.flush()
        || ::fsync(temporary.handle()) != 0)
        return PlaceResult::Failed;
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(path);
    // link() fails when the name exists in any form, a symbolic link
    // included; rename() replaces a symbolic link itself. Neither writes
    // through a link.
    if (exclusive) {
        if (::link(from.constData(), to.constData()) == 0)
            return PlaceResult::Placed;
        return errno == EEXIST ? PlaceResult::NameTaken : PlaceResult::Failed;
    }
    if (::rename(from.constData(), to.constData()) != 0)
        return PlaceResult::Failed;
    temporary.setAutoRemove(false);
    return PlaceResult::Placed;
}

} // namespace reports
