#include "admin/DatabaseSetup.h"
#include "admin/windows/DatabaseSettingsWindow.h"
#include "admin/windows/LoginLogWindow.h"
#include "core/OverrideSheets.h"
#include "core/SettingsWorkbooks.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "testsupport/TestDatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using core::TextKey;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

class DatabaseSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(core::writeDefaultSettingsWorkbooks(home.path()).ok);
        ASSERT_TRUE(settings.ReadSwitchSheet());
        core::SignInFields fields;
        ASSERT_EQ(settings.ReadSettings(fields), core::SettingsWorkbooks::ReadResult::Read);
        prompter.clear();
    }

    // Reads the settings workbook back into a fresh store.
    core::Settings reread()
    {
        core::Store fresh;
        testsupport::RecordingPrompter quiet;
        core::SettingsWorkbooks again(fresh, quiet, home.path());
        EXPECT_TRUE(again.ReadSwitchSheet());
        core::SignInFields fields;
        EXPECT_EQ(again.ReadSettings(fields), core::SettingsWorkbooks::ReadResult::Read);
        return fresh.settings;
    }

    testsupport::TemporaryHome home;
    core::Store store;
    testsupport::RecordingPrompter prompter;
    core::SettingsWorkbooks settings { store, prompter, home.path() };
};

TEST_F(DatabaseSetupTest, InitialisesANewSqliteDatabaseThenFindsNothingMissing)
{
    admin::DatabaseSetup setup(store, prompter, settings);
    const admin::DatabaseFields fields { u"sqlite"_s, {}, u"office01"_s, {}, {}, false };
    ASSERT_TRUE(setup.initialise(fields, core::NoOverrideSheets()));
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SchemaCreated));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(u"data/office01.sqlite3"_s)));
    EXPECT_EQ(store.connection.dbName, u"office01"_s);

    const core::Settings saved = reread();
    EXPECT_EQ(saved.storedDbName, u"office01"_s);
    EXPECT_EQ(saved.backendKind, u"sqlite"_s);
    EXPECT_EQ(saved.demoDatabaseMode, u"不是"_s);
    EXPECT_EQ(saved.backOfficeAccount, u"test"_s); // carried over

    prompter.clear();
    EXPECT_FALSE(setup.initialise(fields, core::NoOverrideSheets()));
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SchemaNothingMissing));
}

TEST_F(DatabaseSetupTest, InitialisesAPostgresqlDatabase)
{
    TB_OPEN_TEST_DATABASE(db, sql::Backend::Postgresql);
    // A database whose name fits the window's 6 to 16 characters.
    const QString name
        = u"tbset%1"_s.arg(QRandomGenerator::global()->bounded(100000000), 8, 10, QChar(u'0'));
    ASSERT_TRUE(db->connection().execute(u"create database "_s + name).ok());
    struct Drop
    {
        testsupport::TestDatabase &db;
        core::Store &store;
        QString name;
        ~Drop()
        {
            store.sharedConnection.reset();
            (void)db.connection().execute(u"drop database if exists "_s + name);
        }
    } drop { *db, store, name };

    const sql::ConnectionSettings &pg = db->settings();
    // The demo back-office account may only reach 127.0.0.1.
    const admin::DatabaseFields fields { u"postgresql"_s, pg.server, name, pg.user, pg.password,
        false };
    admin::DatabaseSetup setup(store, prompter, settings);
    ASSERT_TRUE(setup.initialise(fields, core::NoOverrideSheets()))
        << prompter.last().text.toStdString();
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SchemaCreated));
    const auto tables = store.sharedConnection->baseTables();
    ASSERT_TRUE(tables.ok());
    EXPECT_EQ(tables->size(), 58);
    prompter.clear();
    EXPECT_FALSE(setup.initialise(fields, core::NoOverrideSheets()));
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SchemaNothingMissing));
}

TEST_F(DatabaseSetupTest, RefusedSqliteNameCreatesNoFile)
{
    const struct
    {
        const char *what;
        QString name;
    } cases[] = {
        { "too short", u"abc"_s },
        { "too long", u"abcdefghijklmnopq"_s },
        { "blank inside", u"office 01"_s },
        { "Chinese", u"办公数据库一号"_s },
    };
    admin::DatabaseSetup setup(store, prompter, settings);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompter.clear();
        const admin::DatabaseFields fields { u"sqlite"_s, {}, c.name, {}, {}, false };
        EXPECT_FALSE(setup.initialise(fields, core::NoOverrideSheets()));
        ASSERT_FALSE(prompter.empty());
        EXPECT_EQ(prompter.last().text, core::text(TextKey::DbSettingsNameOrPasswordInvalid));
        EXPECT_FALSE(QFileInfo::exists(home.filePath(u"data/"_s + c.name + u".sqlite3"_s)));
        EXPECT_FALSE(store.sharedConnection);
    }
    EXPECT_NE(reread().storedDbName, u"abc"_s);
}

TEST_F(DatabaseSetupTest, UnwritableSettingsWorkbookSaysWhy)
{
    for (const QString &name : { u"sys.xls"_s, u"sys2.xlsx"_s }) {
        QFile file(home.filePath(u"报表模板/"_s + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a workbook");
    }
    admin::DatabaseSetup setup(store, prompter, settings);
    const admin::DatabaseFields fields { u"sqlite"_s, {}, u"office03"_s, {}, {}, false };
    EXPECT_FALSE(setup.saveParameters(fields));
    ASSERT_FALSE(prompter.empty());
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(u"设置没有保存："_s));
    EXPECT_NE(store.settings.storedDbName, u"office03"_s);
}

TEST_F(DatabaseSetupTest, DemoDatabaseSavesAndCreatesNothing)
{
    admin::DatabaseSetup setup(store, prompter, settings);
    const admin::DatabaseFields fields { u"sqlite"_s, {}, u"office02"_s, {}, {}, true };
    EXPECT_FALSE(setup.initialise(fields, core::NoOverrideSheets()));
    EXPECT_EQ(prompter.last().text, core::text(TextKey::DbInitDemoDatabase));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(u"data/office02.sqlite3"_s)));
    EXPECT_EQ(reread().demoDatabaseMode, u"是"_s);
}

TEST_F(DatabaseSetupTest, RefusedParametersAreNotSaved)
{
    admin::DatabaseSetup setup(store, prompter, settings);
    const admin::DatabaseFields fields { u"mssql"_s, u"192.168.0.16,8829"_s, u"office01"_s, u"sa"_s,
        u"Abcde12"_s, false };
    EXPECT_FALSE(setup.saveParameters(fields)); // back-office account is still "test"
    EXPECT_EQ(prompter.last().text, core::text(TextKey::DbSettingsDemoAccount));
    EXPECT_NE(reread().storedServer, u"192.168.0.16,8829"_s);
}

TEST_F(DatabaseSetupTest, SavedParametersBecomeTheLiveOnes)
{
    admin::DatabaseSetup setup(store, prompter, settings);
    const admin::DatabaseFields fields { u"mssql"_s, u"127.0.0.1,8829"_s, u"office01"_s, u"sa"_s,
        u"Abcde12"_s, false };
    ASSERT_TRUE(setup.saveParameters(fields));
    EXPECT_EQ(prompter.last().text, core::text(TextKey::DbSettingsSaved));
    EXPECT_EQ(store.connection.dbServer, u"127.0.0.1,8829"_s);
    const core::Settings saved = reread();
    EXPECT_EQ(saved.storedServer, u"127.0.0.1,8829"_s);
    EXPECT_EQ(saved.storedDbUser, u"sa"_s);
    EXPECT_EQ(saved.storedDbPassword, u"Abcde12"_s);
    EXPECT_EQ(saved.backendKind, u"mssql"_s);
}

TEST_F(DatabaseSetupTest, LoginLogShowsNewestAndSearchesWithBoundPatterns)
{
    admin::DatabaseSetup setup(store, prompter, settings);
    ASSERT_TRUE(setup.initialise(
        { u"sqlite"_s, {}, u"office01"_s, {}, {}, false }, core::NoOverrideSheets()));
    sql::Connection &db = *store.sharedConnection;
    for (int i = 1; i <= 105; ++i) {
        const QString user = i == 7 ? u"wang_wu"_s
            : i == 8                ? u"O'Brien"_s
                                    : u"user"_s + QString::number(i);
        ASSERT_TRUE(db.execute(u"insert into loginlist (用户名, 登录时间) values (?, ?)"_s,
                          { user, u"2026/%1/1 9:00:00"_s.arg(i % 12 + 1) })
                        .ok());
    }
    admin::LoginLogWindow window(store, prompter);
    ASSERT_TRUE(window.openLog());
    EXPECT_EQ(window.model()->rowCount(), 100);
    EXPECT_EQ(window.model()->value(0, window.model()->columnIndex(u"用户名"_s)).toString(),
        u"user105"_s);

    auto search = [&](const QString &text) {
        window.findChild<QLineEdit *>(u"Text1"_s)->setText(text);
        window.findChild<QPushButton *>(u"Command1"_s)->click();
        return window.model()->rowCount();
    };
    EXPECT_EQ(search(u"nobody"_s), 0);
    EXPECT_EQ(search(u"USER10"_s), 7); // user10, user100…user105; case-insensitive
    EXPECT_EQ(search(u"2026/12/"_s), 8); // a fragment of the time
    EXPECT_EQ(search(u"o'brien"_s), 1); // a quote is data
    EXPECT_EQ(search(u"wang_wu"_s), 1);
    EXPECT_GT(search(u"user_"_s), 90); // "_" is a pattern character
    EXPECT_EQ(search(u"'; drop table loginlist; --"_s), 0);
    EXPECT_EQ(search(QString()), 100);
    EXPECT_TRUE(prompter.messages().size() == 1); // only the schema notice
}

TEST_F(DatabaseSetupTest, WindowInitialisesThroughItsButtons)
{
    admin::DatabaseSetup setup(store, prompter, settings);
    admin::DatabaseSettingsWindow window(
        setup, [] { return std::make_unique<core::NoOverrideSheets>(); });
    EXPECT_EQ(window.windowTitle(), u"数据库设置"_s);
    EXPECT_TRUE(window.findChild<QCheckBox *>(u"Check1"_s)
                    ->isChecked()); // a new folder uses the demo database

    window.findChild<QCheckBox *>(u"Check1"_s)->setChecked(false);
    auto *backend = window.findChild<QComboBox *>(u"ComboBackend"_s);
    backend->setCurrentIndex(backend->findData(u"sqlite"_s));
    window.findChild<QLineEdit *>(u"Text2"_s)->setText(u"office03"_s);
    window.findChild<QPushButton *>(u"Command2"_s)->click();
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SchemaCreated));
    EXPECT_TRUE(QFileInfo::exists(home.filePath(u"data/office03.sqlite3"_s)));

    window.findChild<QPushButton *>(u"Command2"_s)->click();
    EXPECT_EQ(prompter.last().text, core::text(TextKey::SchemaNothingMissing));
    window.findChild<QPushButton *>(u"Command1"_s)->click();
    EXPECT_EQ(prompter.last().text, core::text(TextKey::DbSettingsSaved));
}

} // namespace
