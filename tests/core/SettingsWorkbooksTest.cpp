#include "core/SettingsWorkbooks.h"

#include "core/ProgramFolder.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "core/WorkbookOverrideSheets.h"
#include "ooxml/Xml.h"
#include "ooxml/Zip.h"
#include "platform/officecrypto/OfficeCrypto.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "workbook/Workbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;
using core::PieceValue;
using core::SettingsWorkbooks;
using testsupport::RecordingPrompter;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Changes one cell of column B of an existing settings workbook, as someone
// editing it by hand would.
void editCell(const QString &path, const QString &password, int row,
    const std::function<QString(const QString &)> &change)
{
    workbook::Workbook book = workbook::Workbook::open(path, password);
    workbook::Worksheet sheet = book.sheet(1);
    sheet.setCell(row, 2, workbook::CellValue::text(change(sheet.cell(row, 2).toString())));
    book.save(path, password);
}

class SettingsWorkbooksTest : public testing::Test
{
protected:
    testsupport::TemporaryHome home;
    core::Store store;
    RecordingPrompter prompter;
    SettingsWorkbooks workbooks { store, prompter, home.path() };

    QString sys2() const { return home.filePath(u"报表模板/sys2.xlsx"_s); }
    QString sys() const { return home.filePath(u"报表模板/sys.xls"_s); }
    QString password() const
    {
        return workbooks.location().openPassword(store.settings.excelVersionSwitch);
    }

    void saveDefaults()
    {
        ASSERT_TRUE(workbooks.ReadSwitchSheet());
        const core::Outcome saved = workbooks.SaveSettings(core::defaultSettings());
        ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    }
};

TEST_F(SettingsWorkbooksTest, ReadsAndWritesTheShippedSwitchSheet)
{
    ASSERT_TRUE(workbooks.ReadSwitchSheet());
    const core::Settings &s = store.settings;
    EXPECT_EQ(s.excelVersionSwitch, u"仅office"_s);
    EXPECT_FALSE(s.loginTitle.isEmpty());
    EXPECT_FALSE(s.noPermissionText.isEmpty());
    EXPECT_FALSE(s.systemName.isEmpty());
    EXPECT_EQ(s.systemNames, QStringList { s.systemName });

    const core::Outcome written = workbooks.WriteSwitchSheet({ { 3, u"新的登录标题"_s },
        { 5, u"  人事系统 "_s }, { 8, u"财务系统"_s }, { 13, u"  "_s } });
    ASSERT_TRUE(written.ok) << written.message.toStdString();
    ASSERT_TRUE(workbooks.ReadSwitchSheet());
    EXPECT_EQ(s.excelVersionSwitch, u"仅office"_s);
    EXPECT_EQ(s.loginTitle, u"新的登录标题"_s);
    EXPECT_EQ(s.systemName, u"人事系统"_s);
    EXPECT_EQ(s.systemNames, (QStringList { u"人事系统"_s, u"财务系统"_s }));

    // The switch sheet is no secret: it keeps its mode.
    EXPECT_TRUE(QFile::permissions(home.filePath(core::SettingsLocation::switchSheetRelativePath()))
        & QFile::ReadOther);

    // The override sheets survive the write.
    workbook::Workbook book = workbook::Workbook::open(
        home.filePath(core::SettingsLocation::switchSheetRelativePath()));
    EXPECT_EQ(book.sheetCount(), 4);
}

TEST_F(SettingsWorkbooksTest, MissingSwitchSheetEndsTheProgram)
{
    ASSERT_TRUE(QFile::remove(home.filePath(core::SettingsLocation::switchSheetRelativePath())));
    EXPECT_FALSE(workbooks.ReadSwitchSheet());
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, RecordingPrompter::Kind::Information);
    EXPECT_EQ(prompter.last().title, core::standardTitle());
    EXPECT_EQ(prompter.last().text,
        u"请检查软件所在文件夹，如果其中没有excel文件夹，请将安装包中的excel文件夹复制到里面！"_s);
    EXPECT_EQ(store.startup.exitWithoutAsking, u"直接退出"_s);
}

TEST_F(SettingsWorkbooksTest, TheSwitchSelectsTheSettingsWorkbook)
{
    struct Case
    {
        QString b2;
        bool sysXls;
    };
    const Case cases[] = {
        { u"office和wps"_s, true },
        { u"仅office"_s, false },
        { QString(), false },
        { u"仅ofice"_s, false },
    };
    for (const Case &c : cases) {
        QFile::remove(sys());
        QFile::remove(sys2());
        ASSERT_TRUE(workbooks.WriteSwitchSheet({ { 2, c.b2 } }).ok);
        ASSERT_TRUE(workbooks.ReadSwitchSheet());
        ASSERT_TRUE(workbooks.SaveSettings(core::defaultSettings()).ok);
        EXPECT_EQ(QFile::exists(sys()), c.sysXls) << c.b2.toStdString();
        EXPECT_EQ(QFile::exists(sys2()), !c.sysXls) << c.b2.toStdString();

        core::SignInFields fields;
        EXPECT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
        EXPECT_EQ(store.settings.backOfficeAccount, u"test"_s);
        // The two workbooks have different open passwords.
        EXPECT_THROW(workbook::Workbook::open(c.sysXls ? sys() : sys2(),
                         core::SettingsLocation::builtInPassword(!c.sysXls)),
            workbook::WrongPassword);
    }
}

TEST_F(SettingsWorkbooksTest, ReadSettingsFillsFieldsServerListAndConnection)
{
    saveDefaults();
    core::SignInFields fields;
    QStringList listWhenEventsRan;
    QString titleWhenEventsRan = u"unset"_s;
    store.settings.dynamicTitle = u"unset"_s;
    ASSERT_EQ(workbooks.ReadSettings(fields,
                  [&] {
                      listWhenEventsRan = fields.serverList;
                      titleWhenEventsRan = store.settings.dynamicTitle;
                  }),
        SettingsWorkbooks::ReadResult::Read);
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(fields.userName, u"test"_s);
    EXPECT_EQ(fields.password, u"3917"_s);
    EXPECT_EQ(fields.serverList, (QStringList { u"体验服务器1"_s, u"体验服务器2"_s }));
    EXPECT_EQ(fields.currentServer, 0);
    // Pending events run after the server list, before the later steps.
    EXPECT_EQ(listWhenEventsRan, fields.serverList);
    EXPECT_EQ(titleWhenEventsRan, u"unset"_s);
    const core::Settings &s = store.settings;
    EXPECT_EQ(s.schemaVersionToken, u"a1904013520"_s);
    EXPECT_EQ(s.demoDatabaseMode, u"是"_s);
    EXPECT_EQ(s.backOfficePassword, u"3917"_s);
    EXPECT_EQ(s.backendKind, u"sqlite"_s);
    EXPECT_EQ(store.connection.dbServer, SettingsWorkbooks::demoPlaceholder(0));
    EXPECT_EQ(store.connection.dbPassword, SettingsWorkbooks::demoPlaceholder(3));

    // Leaving demo mode: the stored parameters become the connection's.
    core::SettingsUpdate update;
    update.demoDatabaseMode = u"不是"_s;
    update.prefillCredentials = u"不显示"_s;
    update.pieces
        = { { PieceValue::Server, u"10.0.0.5,1433"_s }, { PieceValue::DbName, u"baobiao"_s },
              { PieceValue::DbUser, u"sa"_s }, { PieceValue::DbPassword, u"Secret99"_s } };
    ASSERT_TRUE(workbooks.SaveSettings(update).ok);
    ASSERT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
    EXPECT_EQ(fields.userName, QString());
    EXPECT_EQ(fields.password, QString());
    EXPECT_EQ(fields.serverList, QStringList { u"server1"_s });
    EXPECT_EQ(store.connection.dbServer, u"10.0.0.5,1433"_s);
    EXPECT_EQ(store.connection.dbName, u"baobiao"_s);
    EXPECT_EQ(store.connection.dbUser, u"sa"_s);
    EXPECT_EQ(store.connection.dbPassword, u"Secret99"_s);
}

TEST_F(SettingsWorkbooksTest, EditedWorkbookFailsTheSignatureCheck)
{
    saveDefaults();
    editCell(sys2(), password(), 20, [](const QString &text) {
        QString edited = text;
        edited[150] = QChar(char16_t(edited.at(150).unicode() == u'A' ? u'B' : u'A'));
        return edited;
    });

    core::SignInFields fields { u"typed"_s, u"typed"_s, { u"old"_s }, 0 };
    store.connection.dbServer = u"before"_s;
    store.settings.storedServer = u"before"_s;
    EXPECT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::SignatureMismatch);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, RecordingPrompter::Kind::Information);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::SettingsSignatureInvalid));
    EXPECT_TRUE(fields.userName.isEmpty());
    EXPECT_TRUE(fields.password.isEmpty());
    EXPECT_EQ(fields.serverList, QStringList { u"old"_s });
    EXPECT_EQ(store.connection.dbServer, u"before"_s);
    EXPECT_EQ(store.settings.storedServer, u"before"_s);

    // The back-office entry reads its credentials without the check.
    store.settings.backOfficeAccount.clear();
    EXPECT_TRUE(workbooks.ReadBackOfficeCredentials().ok);
    EXPECT_EQ(store.settings.backOfficeAccount, u"test"_s);
    EXPECT_EQ(store.settings.backOfficePassword, u"3917"_s);
}

TEST_F(SettingsWorkbooksTest, UnreadableWorkbookKeepsThePreviousValues)
{
    saveDefaults();
    struct Case
    {
        const char *name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        { "missing", [&] { QFile::remove(sys2()); } },
        { "empty",
            [&] {
                QFile f(sys2());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            } },
        { "not a workbook",
            [&] {
                QFile f(sys2());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("not a workbook");
            } },
        { "other password",
            [&] {
                workbook::Workbook book = workbook::Workbook::create();
                book.save(sys2(), u"another password"_s);
            } },
        { "a folder in its place",
            [&] {
                QFile::remove(sys2());
                ASSERT_TRUE(QDir().mkdir(sys2()));
            } },
    };
    QStringList causes;
    for (const Case &c : cases) {
        c.damage();
        prompter.clear();
        store.settings.presetUserName = u"before"_s;
        core::SignInFields fields { u"typed"_s, u"typed"_s, {}, -1 };
        EXPECT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Failed) << c.name;
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        // The stored text, then the cause on a second line.
        const QString text = prompter.last().text;
        EXPECT_EQ(text.section(u'\n', 0, 0), u"excel报表设置出错，请检查修改！"_s) << c.name;
        const QString cause = text.section(u'\n', 1);
        EXPECT_FALSE(cause.isEmpty()) << c.name;
        causes << cause;
        EXPECT_EQ(prompter.last().title, core::standardTitle());
        EXPECT_EQ(store.settings.presetUserName, u"before"_s) << c.name;
        EXPECT_EQ(fields.userName, u"typed"_s) << c.name;
        EXPECT_FALSE(workbooks.ReadBackOfficeCredentials().ok) << c.name;
    }
    const QStringList expected { u"找不到文件"_s, u"不是Excel工作簿"_s, u"不是Excel工作簿"_s,
        u"密码不正确"_s, u"是一个文件夹"_s };
    ASSERT_EQ(causes.size(), expected.size());
    for (qsizetype i = 0; i < causes.size(); ++i)
        EXPECT_TRUE(causes.at(i).contains(expected.at(i))) << causes.at(i).toStdString();
}

TEST_F(SettingsWorkbooksTest, InterruptedSaveLeavesTheOldValidFile)
{
    saveDefaults();
    const QByteArray before = fileBytes(sys2());
    const QStringList filesBefore
        = QDir(home.filePath(u"报表模板"_s)).entryList(QDir::Files | QDir::Hidden);

    core::SettingsUpdate update;
    update.pieces = { { PieceValue::BoPassword, u"Changed1"_s } };
    for (int failAt = 1; failAt <= 4; ++failAt) {
        workbooks.setWriteInterrupt([failAt](int step) {
            if (step == failAt)
                throw std::runtime_error("simulated crash");
        });
        EXPECT_THROW(workbooks.SaveSettings(update), std::runtime_error) << "step " << failAt;
        EXPECT_EQ(fileBytes(sys2()), before) << "step " << failAt;
        EXPECT_EQ(
            QDir(home.filePath(u"报表模板"_s)).entryList(QDir::Files | QDir::Hidden), filesBefore)
            << "step " << failAt;
    }
    workbooks.setWriteInterrupt({});

    // A value that cannot be stored is refused before anything is written.
    update.pieces = { { PieceValue::BoPassword, u"密码1234"_s } };
    EXPECT_FALSE(workbooks.SaveSettings(update).ok);
    EXPECT_EQ(fileBytes(sys2()), before);

    core::SignInFields fields;
    EXPECT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
    EXPECT_EQ(store.settings.backOfficePassword, u"3917"_s);
}

TEST_F(SettingsWorkbooksTest, SavingOnePieceValueCarriesTheOthersOver)
{
    saveDefaults();
    core::SettingsUpdate first;
    first.pieces
        = { { PieceValue::Backend, u"postgresql"_s }, { PieceValue::Server, u"db.example"_s } };
    ASSERT_TRUE(workbooks.SaveSettings(first).ok);
    const core::SettingsCells before
        = core::SettingsWorkbook::OpenSettingsWorkbook(sys2(), password()).cells();

    core::SettingsUpdate second;
    second.pieces = { { PieceValue::BoPassword, u"abcd"_s } };
    ASSERT_TRUE(workbooks.SaveSettings(second).ok);
    const core::SettingsCells after
        = core::SettingsWorkbook::OpenSettingsWorkbook(sys2(), password()).cells();
    for (int row = core::kFirstPieceRow; row <= core::kLastPieceRow; ++row)
        EXPECT_NE(after.value(row), before.value(row)) << "B" << row;

    core::SignInFields fields;
    ASSERT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
    EXPECT_EQ(store.settings.backendKind, u"postgresql"_s);
    EXPECT_EQ(store.settings.storedServer, u"db.example"_s);
    EXPECT_EQ(store.settings.storedDbName, u"tianbiao"_s);
    EXPECT_EQ(store.settings.backOfficePassword, u"abcd"_s);
    // Mode 0600: nobody but the owner reads the file.
    const QFile::Permissions mode = QFile::permissions(sys2());
    EXPECT_TRUE(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_FALSE(mode
        & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther));
}

TEST_F(SettingsWorkbooksTest, MissingWorkbookIsCreatedFromTheDefaults)
{
    ASSERT_TRUE(workbooks.ReadSwitchSheet());
    ASSERT_FALSE(QFile::exists(sys2()));
    core::SettingsUpdate update;
    update.presetUserName = u"clerk1"_s;
    update.pieces = { { PieceValue::BoPassword, u"Admin123"_s } };
    ASSERT_TRUE(workbooks.SaveSettings(update).ok);

    core::SignInFields fields;
    ASSERT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
    EXPECT_EQ(fields.userName, u"clerk1"_s);
    EXPECT_EQ(store.settings.backOfficePassword, u"Admin123"_s);
    EXPECT_EQ(store.settings.backOfficeAccount, u"test"_s);
    EXPECT_EQ(store.settings.demoDatabaseMode, u"是"_s);
    EXPECT_EQ(store.settings.backendKind, u"sqlite"_s);
}

TEST_F(SettingsWorkbooksTest, OutsideReaderOpensTheWorkbookWithItsPassword)
{
    saveDefaults();
    // msoffcrypto-tool decrypts, openpyxl reads the cells.
    const QString script = uR"(
import io, sys, msoffcrypto, openpyxl
f = msoffcrypto.OfficeFile(open(sys.argv[1], 'rb'))
f.load_key(password=sys.stdin.read())
out = io.BytesIO()
f.decrypt(out)
ws = openpyxl.load_workbook(out).worksheets[0]
print(ws['B7'].value, ws['B9'].value, len(ws['B10'].value), len(ws['B11'].value), len(ws['B12'].value),
      all(len(ws.cell(row=r, column=2).value) > 100 for r in range(16, 40)))
)"_s;
    QProcess python;
    python.start(u"/usr/bin/python3"_s, { u"-c"_s, script, sys2() });
    ASSERT_TRUE(python.waitForStarted());
    python.write(password().toUtf8());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
        u"test 是 1200 1200 1200 True"_s);
}

TEST_F(SettingsWorkbooksTest, LibreOfficeOpensTheWorkbookAndSeesTheSignedLayout)
{
    saveDefaults();
    QProcess office;
    office.start(
        u"/usr/bin/python3"_s, { QStringLiteral(CORE_TEST_DIR "/settings-lo-read.py"), sys2() });
    ASSERT_TRUE(office.waitForStarted());
    office.write(password().toUtf8());
    office.closeWriteChannel();
    ASSERT_TRUE(office.waitForFinished(180000));
    if (office.exitCode() == 77)
        GTEST_SKIP() << "LibreOffice with its Python bridge is not installed";
    ASSERT_EQ(office.exitCode(), 0) << office.readAllStandardError().toStdString();

    const QJsonArray column = QJsonDocument::fromJson(office.readAllStandardOutput()).array();
    ASSERT_EQ(column.size(), 41);
    core::SettingsCells seen;
    for (int row = 2; row <= 41; ++row) {
        if (!column.at(row - 1).toString().isEmpty())
            seen.insert(row, column.at(row - 1).toString());
    }
    EXPECT_EQ(seen, core::SettingsWorkbook::OpenSettingsWorkbook(sys2(), password()).cells());
    EXPECT_TRUE(core::verifySignature(seen));
    EXPECT_EQ(core::restorePieceValue(seen, PieceValue::BoPassword), u"3917"_s);
    EXPECT_EQ(seen.value(9), u"是"_s);
}

TEST(SettingsPasswords, SettingOverridesTheBuiltInPassword)
{
    QTemporaryDir folder;
    const core::SettingsLocation location(folder.path());
    EXPECT_EQ(core::SettingsLocation::builtInPassword(true).size(), 15);
    EXPECT_EQ(core::SettingsLocation::builtInPassword(false).size(), 232);
    EXPECT_EQ(
        location.openPassword(u"office和wps"_s), core::SettingsLocation::builtInPassword(true));

    QFile config(QDir(folder.path()).filePath(u"tianbiao.ini"_s));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[settings]\nsys2XlsxPassword=from-file\n");
    config.close();
    EXPECT_EQ(location.openPassword(u"仅office"_s), u"from-file"_s);
    EXPECT_EQ(
        location.openPassword(u"office和wps"_s), core::SettingsLocation::builtInPassword(true));

    qputenv("TIANBIAO_SYS2_XLSX_PASSWORD", "from-env");
    EXPECT_EQ(location.openPassword(u"仅office"_s), u"from-env"_s);
    qunsetenv("TIANBIAO_SYS2_XLSX_PASSWORD");
}

// Settings saves running at once each change a different setting: every
// change is kept (the saves take turns under the program folder's lock).
TEST(SettingsProgramFolder, ParallelSavesKeepEveryChange)
{
    QTemporaryDir parent;
    const QString previous = QDir::currentPath();
    const QString home = QDir(parent.path()).filePath(u"home"_s);
    ASSERT_EQ(core::ProgramFolder::prepare(home), QString());
    QDir::setCurrent(previous);
    const QStringList names { u"userA"_s, u"acctB"_s, u"serverC"_s, u"dbnameD"_s };
    std::vector<std::future<core::Outcome>> runs;
    for (int i = 0; i < names.size(); ++i)
        runs.push_back(std::async(std::launch::async, [&, i] {
            core::Store store;
            RecordingPrompter prompter;
            SettingsWorkbooks workbooks(store, prompter, home);
            store.settings.excelVersionSwitch = u"仅office"_s;
            core::SettingsUpdate update;
            switch (i) {
            case 0:
                update.presetUserName = names.at(0);
                break;
            case 1:
                update.pieces[core::PieceValue::Account] = names.at(1);
                break;
            case 2:
                update.pieces[core::PieceValue::Server] = names.at(2);
                break;
            default:
                update.pieces[core::PieceValue::DbName] = names.at(3);
            }
            return workbooks.SaveSettings(update);
        }));
    for (auto &run : runs) {
        const core::Outcome outcome = run.get();
        EXPECT_TRUE(bool(outcome)) << outcome.message.toStdString();
    }
    core::Store store;
    RecordingPrompter prompter;
    SettingsWorkbooks workbooks(store, prompter, home);
    store.settings.excelVersionSwitch = u"仅office"_s;
    core::SignInFields fields;
    ASSERT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
    EXPECT_EQ(fields.userName, names.at(0));
    EXPECT_EQ(store.settings.backOfficeAccount, names.at(1));
    EXPECT_EQ(store.settings.storedServer, names.at(2));
    EXPECT_EQ(store.settings.storedDbName, names.at(3));
}

// Processes starting at once on a new program folder: each finds it filled.
TEST(SettingsProgramFolder, NewFolderFilledOnceWhenManyStartAtOnce)
{
    QTemporaryDir parent;
    const QString previous = QDir::currentPath();
    const QString home = QDir(parent.path()).filePath(u"home"_s);
    std::vector<std::future<QString>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(
            std::async(std::launch::async, [&] { return core::ProgramFolder::prepare(home); }));
    for (auto &run : runs)
        EXPECT_EQ(run.get(), QString());
    QDir::setCurrent(previous);
    core::Store store;
    RecordingPrompter prompter;
    SettingsWorkbooks workbooks(store, prompter, home);
    core::SignInFields fields;
    EXPECT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
}

TEST(SettingsProgramFolder, NewFolderGetsDefaultSettingsWorkbooks)
{
    QTemporaryDir parent;
    const QString previous = QDir::currentPath();
    const QString home = QDir(parent.path()).filePath(u"home"_s);
    ASSERT_EQ(core::ProgramFolder::prepare(home), QString());
    QDir::setCurrent(previous);

    for (const QString &which : { u"office和wps"_s, u"仅office"_s }) {
        core::Store store;
        RecordingPrompter prompter;
        SettingsWorkbooks workbooks(store, prompter, home);
        store.settings.excelVersionSwitch = which;
        core::SignInFields fields;
        ASSERT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
        EXPECT_EQ(fields.userName, u"test"_s);
        EXPECT_EQ(fields.password, u"3917"_s);
        EXPECT_EQ(store.settings.demoDatabaseMode, u"是"_s);
        EXPECT_EQ(store.settings.backOfficeAccount, u"test"_s);
        EXPECT_EQ(store.settings.backOfficePassword, u"3917"_s);
        EXPECT_EQ(store.settings.backendKind, u"sqlite"_s);
    }
}

TEST(OverrideSheets, ReadsColumnCOfSheetsTwoToFour)
{
    testsupport::TemporaryHome home;
    {
        const core::WorkbookOverrideSheets shipped(home.path());
        for (int sheet = 2; sheet <= 4; ++sheet) {
            for (int row = 2; row <= 22; ++row)
                EXPECT_TRUE(shipped.cellC(sheet, row).trimmed().isEmpty()) << sheet << "/" << row;
        }
    }

    const QString path = core::WorkbookOverrideSheets::pathIn(home.path());
    {
        workbook::Workbook book = workbook::Workbook::open(path);
        book.sheet(3).setCell(
            5, 3, workbook::CellValue::text(u"insert into twomenu (报表名称) values ('月报')"_s));
        book.sheet(4).setCell(
            2, 3, workbook::CellValue::text(u" create table datatable (序号 int) "_s));
        book.save(path);
    }
    const core::WorkbookOverrideSheets sheets(home.path());
    EXPECT_EQ(sheets.cellC(3, 5), u"insert into twomenu (报表名称) values ('月报')"_s);
    EXPECT_EQ(sheets.cellC(4, 2), u" create table datatable (序号 int) "_s);
    EXPECT_EQ(sheets.cellC(3, 4), QString());
    EXPECT_EQ(sheets.cellC(9, 2), QString());

    QFile::remove(path);
    EXPECT_THROW(core::WorkbookOverrideSheets { home.path() }, std::runtime_error);
}

} // namespace

// Each save of the settings workbook keeps only the values it now holds: an earlier value (an
// old scrambled password among them) does not linger in the package's shared strings.
TEST_F(SettingsWorkbooksTest, SavedPackageForgetsEarlierValues)
{
    saveDefaults();
    const auto storedCells
        = [&] { return core::SettingsWorkbook::OpenSettingsWorkbook(sys2(), password()).cells(); };
    const auto sharedStrings = [&] {
        const QByteArray package = officecrypto::decryptPackage(fileBytes(sys2()), password());
        const ooxml::ZipReader zip(package);
        return QString::fromUtf8(zip.read(u"xl/sharedStrings.xml"_s));
    };
    QStringList earlier;
    for (const QString &value : { u"first-Secret1"_s, u"second-Secret2"_s }) {
        core::SettingsUpdate update;
        update.pieces = { { PieceValue::BoPassword, value } };
        const core::SettingsCells before = storedCells();
        ASSERT_TRUE(workbooks.SaveSettings(update).ok);
        const core::SettingsCells after = storedCells();
        for (int row = core::kFirstPieceRow; row <= core::kLastPieceRow; ++row)
            if (before.value(row) != after.value(row))
                earlier << before.value(row);
    }
    ASSERT_FALSE(earlier.isEmpty());
    const QString strings = sharedStrings();
    for (const QString &old : earlier) {
        QByteArray escaped;
        ooxml::appendEscapedText(escaped, old);
        EXPECT_FALSE(strings.contains(QString::fromUtf8(escaped))) << old.toStdString();
    }
    const core::SettingsCells now = storedCells();
    for (int row = core::kFirstPieceRow; row <= core::kLastPieceRow; ++row) {
        QByteArray escaped;
        ooxml::appendEscapedText(escaped, now.value(row));
        EXPECT_TRUE(strings.contains(QString::fromUtf8(escaped))) << row;
    }
    core::SignInFields fields;
    ASSERT_EQ(workbooks.ReadSettings(fields), SettingsWorkbooks::ReadResult::Read);
    EXPECT_EQ(store.settings.backOfficePassword, u"second-Secret2"_s);
}
