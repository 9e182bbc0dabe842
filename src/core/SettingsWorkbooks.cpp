#include "core/SettingsWorkbooks.h"

#include "core/Flags.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "ooxml/SafeWrite.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace core {

using namespace Qt::StringLiterals;

namespace {

constexpr int kFirstSwitchRow = 2;
constexpr int kLastSwitchRow = 14;
constexpr int kFirstSettingsRow = 2;
constexpr int kLastSettingsRow = 41;

const char16_t kSysXlsPassword[] = u"2H,EZfwrT%*ak]_";
const char16_t kSys2XlsxPassword[]
    = u"Lb4L*WCl4cc-7)(ry.I!4,%UU}AxZkp'H=rsRvlw>:}MIv56&*I%''oQeblv(*qxkai4WVb0tARt<3:v<3TC"
      u"R;(LT%Lfy%wZ6UFY6pR]dtDVmp{c[xw#7s]Th[[%rrxNxaS|K2m}Bm/(h,9Iq=1dt67(xH~g+#s&a(^T}odc"
      u"(Znd@TUt=tGXG|t2`r6NOLO~rddW}~AZ>rd.ysr-!C!691X6)huUHO|+U(;M8z|,";

QString settingsReadFailedText()
{
    return u"excel报表设置出错，请检查修改！"_s;
}

// The stored text, and on a second line what went wrong (the file and the
// reason), so a wrong password, a missing or a damaged workbook can be told apart.
QString settingsReadFailedText(const std::exception &cause, const QString &path)
{
    const QFileInfo file(path);
    const QString shown = QDir::toNativeSeparators(path);
    QString why;
    if (!file.exists())
        why = u"找不到文件：%1"_s.arg(shown);
    else if (file.isDir())
        why = u"“%1”是一个文件夹，不是工作簿"_s.arg(shown);
    else if (const auto *error = dynamic_cast<const workbook::Error *>(&cause))
        why = error->message();
    else
        why = QString::fromUtf8(cause.what());
    return why.isEmpty() ? settingsReadFailedText() : settingsReadFailedText() + u'\n' + why;
}

QString switchSheetFailedText()
{
    return u"请检查软件所在文件夹，如果其中没有excel文件夹，请将安装包中的excel文件夹复制到里面！"_s;
}

// A new workbook starts from the defaults; `update` goes over them.
SettingsUpdate overDefaults(const SettingsUpdate &update)
{
    SettingsUpdate merged = defaultSettings();
    const auto take = [](std::optional<QString> &into, const std::optional<QString> &from) {
        if (from)
            into = from;
    };
    take(merged.dynamicTitle, update.dynamicTitle);
    take(merged.prefillCredentials, update.prefillCredentials);
    take(merged.presetUserName, update.presetUserName);
    take(merged.presetPassword, update.presetPassword);
    take(merged.demoDatabaseMode, update.demoDatabaseMode);
    take(merged.schemaVersionToken, update.schemaVersionToken);
    take(merged.reserved41, update.reserved41);
    merged.pieces.insert(update.pieces);
    return merged;
}

// Writes the encoded cells through a fresh or existing workbook.
Outcome saveSettingsFile(const QString &path, const QString &password, const SettingsUpdate &update,
    const std::function<void(int)> &interrupt)
{
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Saves read, change and write the whole workbook: one at a time per
        // program folder (the parent of 报表模板), so none loses another's change.
        QLockFile lock(QFileInfo(QFileInfo(path).absolutePath()).absolutePath()
            + u"/.tianbiao-settings.lock"_s);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(60 * 1000))
            return Outcome::failure(
                u"无法保存文件 %1：另一个程序正在保存设置，请稍后再试"_s.arg(path));
        const bool exists = QFileInfo::exists(path);
        SettingsWorkbook book = exists ? SettingsWorkbook::OpenSettingsWorkbook(path, password)
                                       : SettingsWorkbook::createNew(path, password);
        SettingsCells cells = book.cells();
        encodeSettings(cells, exists ? update : overDefaults(update), *QRandomGenerator::system());
        book.setCells(cells);
        return book.CloseWorkbook(true, interrupt);
    } catch (const SettingsError &e) {
        return Outcome::failure(e.message());
    } catch (const workbook::Error &e) {
        return Outcome::failure(e.message());
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Location and passwords

SettingsLocation::SettingsLocation(const QString &programFolder)
    : m_programFolder(programFolder)
{ }

bool SettingsLocation::usesSysXls(const QString &excelVersionSwitch)
{
    return excelVersionSwitch == u"office和wps";
}

QString SettingsLocation::settingsWorkbookPath(const QString &excelVersionSwitch) const
{
    const QString name = usesSysXls(excelVersionSwitch) ? u"sys.xls"_s : u"sys2.xlsx"_s;
    return QDir(m_programFolder).filePath(u"报表模板/"_s + name);
}

QString SettingsLocation::builtInPassword(bool sysXls)
{
    return sysXls ? QString::fromUtf16(kSysXlsPassword) : QString::fromUtf16(kSys2XlsxPassword);
}

QString SettingsLocation::openPassword(const QString &excelVersionSwitch) const
{
    const bool sysXls = usesSysXls(excelVersionSwitch);
    const QString fromEnv = qEnvironmentVariable(
        sysXls ? "TIANBIAO_SYS_XLS_PASSWORD" : "TIANBIAO_SYS2_XLSX_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString configPath = QDir(m_programFolder).filePath(u"tianbiao.ini"_s);
    if (QFileInfo::exists(configPath)) {
        QSettings config(configPath, QSettings::IniFormat);
        const QString fromFile
            = config.value(sysXls ? u"settings/sysXlsPassword"_s : u"settings/sys2XlsxPassword"_s)
                  .toString();
        if (!fromFile.isEmpty())
            return fromFile;
    }
    return builtInPassword(sysXls);
}

QString SettingsLocation::switchSheetRelativePath()
{
    return u"报表模板/excel版本设置.xls"_s;
}

// ---------------------------------------------------------------------------
// Atomic write

Outcome writeFileAtomically(const QString &path, const QByteArray &data,
    const std::function<void(int step)> &interrupt, bool keepPermissions)
{
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + u"/."_s + target.fileName() + u".XXXXXX"_s);
    const auto fail = [&path](const QString &why) {
        return Outcome::failure(u"无法保存文件 %1：%2"_s.arg(path, why));
    };
    // The system's reason in Chinese when the failing call left one.
    const auto reason = [&temporary](int code) {
        return code != 0 ? ooxml::systemErrorText(code) : temporary.errorString();
    };
    // QTemporaryFile creates the file with mode 0600 and removes it unless renamed.
    errno = 0;
    if (!temporary.open())
        return fail(reason(errno));
    errno = 0;
    try {
        if (interrupt)
            interrupt(1);
        const qsizetype half = data.size() / 2;
        if (temporary.write(data.constData(), half) != half)
            return fail(reason(errno));
        if (interrupt)
            interrupt(2);
        if (temporary.write(data.constData() + half, data.size() - half) != data.size() - half)
            return fail(reason(errno));
        if (interrupt)
            interrupt(3);
        if (!temporary.flush() || ::fsync(temporary.handle()) != 0)
            return fail(reason(errno));
        if (interrupt)
            interrupt(4);
        if (keepPermissions && target.exists() && !temporary.setPermissions(target.permissions()))
            return fail(reason(errno));
    } catch (...) {
        temporary.remove();
        throw;
    }
    const QByteArray from = QFile::encodeName(temporary.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    if (std::rename(from.constData(), to.constData()) != 0)
        return fail(ooxml::systemErrorText(errno));
    temporary.setAutoRemove(false);
    return {};
}

// ---------------------------------------------------------------------------
// One open settings workbook

struct SettingsWorkbook::Data
{
    explicit Data(workbook::Workbook &&opened)
        : book(std::move(opened))
    { }
    workbook::Workbook book;
    QString path;
    QString password;
};

SettingsWorkbook::SettingsWorkbook() = default;
SettingsWorkbook::SettingsWorkbook(SettingsWorkbook &&) noexcept = default;
SettingsWorkbook &SettingsWorkbook::operator=(SettingsWorkbook &&) noexcept = default;
SettingsWorkbook::~SettingsWorkbook() = default;

SettingsWorkbook SettingsWorkbook::OpenSettingsWorkbook(
    const QString &path, const QString &password)
{
    SettingsWorkbook result;
    result.d = std::make_unique<Data>(
        workbook::Workbook::open(path, password, workbook::OpenMode::Edit));
    result.d->path = path;
    result.d->password = password;
    result.d->book.setActiveSheet(1);
    const workbook::Worksheet sheet = result.d->book.sheet(1);
    for (int row = kFirstSettingsRow; row <= kLastSettingsRow; ++row) {
        const QString text = sheet.cell(row, 2).toString();
        if (!text.isEmpty())
            result.m_cells.insert(row, text);
    }
    return result;
}

SettingsWorkbook SettingsWorkbook::createNew(const QString &path, const QString &password)
{
    SettingsWorkbook result;
    result.d = std::make_unique<Data>(workbook::Workbook::create());
    result.d->path = path;
    result.d->password = password;
    return result;
}

Outcome SettingsWorkbook::CloseWorkbook(bool save, const std::function<void(int step)> &interrupt)
{
    if (!d)
        return {};
    Outcome outcome;
    if (save) {
        try {
            workbook::Worksheet sheet = d->book.sheet(1);
            for (int row = kFirstSettingsRow; row <= kLastSettingsRow; ++row) {
                const QString text = m_cells.value(row);
                if (sheet.cell(row, 2).toString() == text)
                    continue;
                sheet.setCell(row, 2,
                    text.isEmpty() ? workbook::CellValue() : workbook::CellValue::text(text));
            }
            outcome = writeFileAtomically(d->path, d->book.saveToData(d->password), interrupt);
        } catch (const workbook::Error &e) {
            outcome = Outcome::failure(e.message());
        }
    }
    d.reset();
    return outcome;
}

// ---------------------------------------------------------------------------
// The procedures

SettingsWorkbooks::SettingsWorkbooks(Store &store, Prompter &prompter, const QString &programFolder)
    : m_store(store)
    , m_prompter(prompter)
    , m_location(programFolder)
{ }

QString SettingsWorkbooks::settingsPath() const
{
    return m_location.settingsWorkbookPath(m_store.settings.excelVersionSwitch);
}

QString SettingsWorkbooks::openPassword() const
{
    return m_location.openPassword(m_store.settings.excelVersionSwitch);
}

QString SettingsWorkbooks::demoPlaceholder(int index)
{
    static const QString placeholders[]
        = { u"demo-server"_s, u"demo-database"_s, u"demo-user"_s, u"demo-password"_s };
    return placeholders[qBound(0, index, 3)];
}

bool SettingsWorkbooks::ReadSwitchSheet()
{
    QStringList values;
    try {
        // Resolved against the current directory, normally the program folder.
        const QString path = QDir::current().filePath(SettingsLocation::switchSheetRelativePath());
        workbook::Workbook book
            = workbook::Workbook::open(path, QString(), workbook::OpenMode::ReadOnly);
        const workbook::Worksheet sheet = book.sheet(1);
        for (int row = kFirstSwitchRow; row <= kLastSwitchRow; ++row)
            values.append(sheet.cell(row, 2).toString().trimmed());
    } catch (const workbook::Error &) {
        m_prompter.information(standardTitle(), switchSheetFailedText());
        m_store.startup.exitWithoutAsking = core::exitWithoutAsking;
        return false;
    }

    Settings &s = m_store.settings;
    s.excelVersionSwitch = values.at(0);
    s.loginTitle = values.at(1);
    s.noPermissionText = values.at(2);
    s.systemName = values.at(3);
    s.systemNames = QStringList { s.systemName };
    for (qsizetype i = 4; i < values.size(); ++i) {
        if (!values.at(i).isEmpty())
            s.systemNames.append(values.at(i));
    }
    return true;
}

Outcome SettingsWorkbooks::WriteSwitchSheet(const QMap<int, QString> &cells)
{
    const QString path = QDir::current().filePath(SettingsLocation::switchSheetRelativePath());
    try {
        workbook::Workbook book = workbook::Workbook::open(path);
        book.setActiveSheet(1);
        workbook::Worksheet sheet = book.sheet(1);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            sheet.setCell(it.key(), 2,
                it.value().isEmpty() ? workbook::CellValue()
                                     : workbook::CellValue::text(it.value()));
        }
        return writeFileAtomically(path, book.saveToData(), m_interrupt, true);
    } catch (const workbook::Error &e) {
        return Outcome::failure(e.message());
    }
}

SettingsWorkbooks::ReadResult SettingsWorkbooks::ReadSettings(
    SignInFields &fields, const std::function<void()> &pendingEvents)
{
    Settings &s = m_store.settings;
    try {
        // 1. Open.
        SettingsWorkbook book
            = SettingsWorkbook::OpenSettingsWorkbook(settingsPath(), openPassword());
        const SettingsCells &cells = book.cells();
        const auto plain = [&cells](int row) { return cells.value(row).trimmed(); };

        // 2. Schema version token.
        s.schemaVersionToken = restoreSchemaVersionToken(cells);

        // 3. Signature.
        if (!verifySignature(cells)) {
            book.CloseWorkbook(false);
            m_prompter.information(standardTitle(), text(TextKey::SettingsSignatureInvalid));
            fields.userName.clear();
            fields.password.clear();
            return ReadResult::SignatureMismatch;
        }

        // 4. Sign-in fields.
        s.prefillCredentials = plain(kRowPrefillCredentials);
        s.presetUserName = plain(kRowPresetUserName);
        s.presetPassword = plain(kRowPresetPassword);
        const bool prefill = s.prefillCredentials == u"显示";
        fields.userName = prefill ? s.presetUserName : QString();
        fields.password = prefill ? s.presetPassword : QString();

        // 5. Server list.
        s.demoDatabaseMode = plain(kRowDemoDatabaseMode);
        fields.serverList = s.demoDatabaseMode == u"是"
            ? QStringList { u"体验服务器1"_s, u"体验服务器2"_s }
            : QStringList { u"server1"_s };
        fields.currentServer = 0;
        if (pendingEvents)
            pendingEvents();

        // 6. Dynamic title.
        s.dynamicTitle = plain(kRowDynamicTitle);

        // 7. Stored values, piece by piece.
        s.storedServer = restorePieceValue(cells, PieceValue::Server);
        s.storedDbName = restorePieceValue(cells, PieceValue::DbName);
        s.storedDbUser = restorePieceValue(cells, PieceValue::DbUser);
        s.storedDbPassword = restorePieceValue(cells, PieceValue::DbPassword);
        s.backOfficeAccount = restorePieceValue(cells, PieceValue::Account);
        s.backOfficePassword = restorePieceValue(cells, PieceValue::BoPassword);
        s.backendKind = restorePieceValue(cells, PieceValue::Backend);

        // 8. Connection parameters.
        ConnectionParameters &c = m_store.connection;
        const bool demo = s.demoDatabaseMode == u"是";
        c.dbServer = demo ? demoPlaceholder(0) : s.storedServer;
        c.dbName = demo ? demoPlaceholder(1) : s.storedDbName;
        c.dbUser = demo ? demoPlaceholder(2) : s.storedDbUser;
        c.dbPassword = demo ? demoPlaceholder(3) : s.storedDbPassword;

        // 9. Close without saving.
        book.CloseWorkbook(false);
        return ReadResult::Read;
    } catch (const std::exception &e) {
        m_prompter.error(standardTitle(), settingsReadFailedText(e, settingsPath()));
        return ReadResult::Failed;
    }
}

Outcome SettingsWorkbooks::ReadBackOfficeCredentials()
{
    try {
        SettingsWorkbook book
            = SettingsWorkbook::OpenSettingsWorkbook(settingsPath(), openPassword());
        const QString account = restorePieceValue(book.cells(), PieceValue::Account);
        const QString password = restorePieceValue(book.cells(), PieceValue::BoPassword);
        book.CloseWorkbook(false);
        m_store.settings.backOfficeAccount = account;
        m_store.settings.backOfficePassword = password;
        return {};
    } catch (const workbook::Error &e) {
        return Outcome::failure(e.message());
    } catch (const std::exception &e) {
        return Outcome::failure(settingsReadFailedText(e, settingsPath()));
    }
}

Outcome SettingsWorkbooks::SaveSettings(const SettingsUpdate &update)
{
    return saveSettingsFile(settingsPath(), openPassword(), update, m_interrupt);
}

SettingsUpdate defaultSettings()
{
    SettingsUpdate u;
    u.dynamicTitle = u"不是"_s;
    u.prefillCredentials = u"显示"_s;
    u.presetUserName = u"test"_s;
    u.presetPassword = u"3917"_s;
    u.demoDatabaseMode = u"是"_s;
    u.schemaVersionToken = u"a1904013520"_s;
    u.pieces = {
        { PieceValue::Server, u"127.0.0.1"_s },
        { PieceValue::DbName, u"tianbiao"_s },
        { PieceValue::DbUser, u"tianbiao"_s },
        { PieceValue::DbPassword, QString() },
        { PieceValue::Filler, fillerValue() },
        { PieceValue::Account, u"test"_s },
        { PieceValue::BoPassword, u"3917"_s },
        { PieceValue::Backend, u"sqlite"_s },
        { PieceValue::Reserved39, QString() },
    };
    return u;
}

Outcome writeDefaultSettingsWorkbooks(const QString &programFolder)
{
    const SettingsLocation location(programFolder);
    for (const QString &which : { u"office和wps"_s, u"仅office"_s }) {
        const QString path = location.settingsWorkbookPath(which);
        if (QFileInfo::exists(path))
            continue;
        const Outcome outcome
            = saveSettingsFile(path, location.openPassword(which), defaultSettings(), {});
        if (!outcome)
            return outcome;
    }
    return {};
}

} // namespace core
