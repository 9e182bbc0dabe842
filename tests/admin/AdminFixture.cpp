#include "AdminFixture.h"

#include "app/SignIn.h"
#include "core/OverrideSheets.h"
#include "core/SchemaCreator.h"
#include "core/SharedConnection.h"

namespace admintest {

using namespace Qt::StringLiterals;

void AdminFixture::SetUp()
{
    store.startup.machineCode = QString::fromUtf16(kMachineCode);
    store.settings.schemaVersionToken = core::SchemaCreator::versionMarker();
    store.settings.backOfficeAccount = u"admin01"_s;
    store.settings.noPermissionText = u"您没有此项权限！"_s;
    if (GetParam() == sql::Backend::Postgresql) {
        QString reason;
        m_database = testsupport::TestDatabase::create(sql::Backend::Postgresql, &reason);
        if (!m_database)
            GTEST_SKIP() << reason.toStdString();
        const sql::ConnectionSettings &pg = m_database->settings();
        store.settings.backendKind = u"postgresql"_s;
        store.connection = { pg.server, pg.database, pg.user, pg.password, {} };
    } else {
        store.settings.backendKind = u"sqlite"_s;
        store.connection = { u""_s, u"office01"_s, u""_s, u""_s, {} };
    }
    auto db = sql::Connection::open(core::SharedConnection::settingsOf(store));
    ASSERT_TRUE(db.ok()) << db.error().message.toStdString();
    const auto created = core::SchemaCreator::createMissing(**db, u","_s, core::NoOverrideSheets());
    ASSERT_EQ(created.outcome, core::SchemaOutcome::Created) << created.error.message.toStdString();
    m_check = std::move(db).value();
}

bool AdminFixture::signIn(const QString &user, const QString &password)
{
    testsupport::RecordingPrompter quiet;
    core::SettingsWorkbooks workbooks(store, quiet, home.path());
    app::SignIn signIn(store, quiet, workbooks);
    return signIn.run(user, password, u"server1"_s).signedIn;
}

void AdminFixture::signInAsTest()
{
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s));
    prompter.clear();
}

QVariant AdminFixture::scalar(const QString &statement, const QVariantList &values)
{
    sql::Result<QVariant> value = m_check->scalar(statement, values);
    EXPECT_TRUE(value.ok()) << value.error().message.toStdString();
    return value.ok() ? value.value() : QVariant();
}

void AdminFixture::exec(const QString &statement, const QVariantList &values)
{
    sql::Result<qint64> done = m_check->execute(statement, values);
    ASSERT_TRUE(done.ok()) << done.error().message.toStdString() << " / "
                           << statement.toStdString();
}

void GridFixture::TearDown()
{
    // The grid goes before the rules that the test holds.
    grid.reset();
    AdminFixture::TearDown();
}

void GridFixture::loadGrid(core::GridRules &rules, const QString &table, bool allowAdd)
{
    grid = std::make_unique<ui::GridEditor>(store, prompter);
    grid->setRules(&rules);
    grid->setEditSwitches(allowAdd, true, true);
    ASSERT_TRUE(grid->load(u"select * from "_s + table + u" order by 序号"_s, table));
    recordset = grid->recordset();
    model = grid->model();
}

std::string backendName(const ::testing::TestParamInfo<sql::Backend> &testInfo)
{
    return testsupport::backendTestName(testInfo.param);
}

} // namespace admintest
