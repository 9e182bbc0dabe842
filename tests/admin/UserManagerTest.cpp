#include "AdminFixture.h"

#include "admin/AdminMessages.h"
#include "admin/UserManager.h"
#include "core/PasswordHash.h"
#include "core/SharedConnection.h"
#include "platform/sql/RecordsetModel.h"

using namespace Qt::StringLiterals;
using admin::UserManager;
using Kind = testsupport::RecordingPrompter::Kind;

namespace admintest {
namespace {

// The user grid as the window builds it, signed in as test.
class UserManagerTest : public GridFixture
{
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        if (IsSkipped())
            return;
        signInAsTest();
        load();
    }

    void load() { loadGrid(rules, u"mm"_s, false); }

    int rowOf(const QString &userName) const
    {
        const int column = recordset->columnIndex(u"用户名"_s);
        for (int row = 0; row < recordset->rowCount(); ++row) {
            if (recordset->value(row, column).toString() == userName)
                return row;
        }
        return -1;
    }

    bool edit(const QString &userName, const QString &column, const QVariant &value)
    {
        return model->setData(model->index(rowOf(userName), recordset->columnIndex(column)), value);
    }

    QString storedPassword(const QString &userName)
    {
        return scalar(u"select 密码 from mm where 用户名=?"_s, { userName }).toString();
    }

    void expectEveryPasswordHashed()
    {
        const auto rows = check().query(u"select 用户名,密码 from mm"_s);
        ASSERT_TRUE(rows.ok());
        for (int row = 0; row < rows->rows.size(); ++row)
            EXPECT_TRUE(core::PasswordHash::isHash(rows->value(row, u"密码"_s).toString()))
                << rows->value(row, u"用户名"_s).toString().toStdString();
    }

    UserManager rules { store, prompter };
};

TEST_P(UserManagerTest, AddedUserSignsInAfterAPasswordSetInTheGrid)
{
    // With users numbered 1, 2 and 7 the next is new8.
    exec(u"insert into mm (用户名,密码,excel显示比例) values('wangwu01',?,100)"_s,
        { core::PasswordHash::hash(u"Wangwu01"_s) });
    exec(u"delete from mm where 用户名='wangwu01'"_s);
    exec(u"insert into mm (用户名,密码,excel显示比例) values('lisi0001',?,100)"_s,
        { core::PasswordHash::hash(u"Lisi0001"_s) });
    exec(u"update mm set 序号=7 where 用户名='lisi0001'"_s);
    ASSERT_TRUE(rules.addUser());
    EXPECT_TRUE(prompter.empty());
    load();
    ASSERT_GE(rowOf(u"new8"_s), 0);
    EXPECT_TRUE(
        core::PasswordHash::verify(storedPassword(u"new8"_s), UserManager::defaultPassword()));
    EXPECT_EQ(scalar(u"select excel显示比例 from mm where 用户名='new8'"_s).toInt(), 100);

    // The grid shows a mask and opens the password cell empty.
    const QModelIndex password = model->index(rowOf(u"new8"_s), recordset->columnIndex(u"密码"_s));
    EXPECT_EQ(model->data(password, Qt::DisplayRole).toString(), admin::passwordMask());
    EXPECT_EQ(model->data(password, Qt::EditRole).toString(), QString());
    for (const QVariant &value : model->itemData(password))
        EXPECT_FALSE(core::PasswordHash::isHash(value.toString())) << "no hash by any role";

    ASSERT_TRUE(edit(u"new8"_s, u"用户名"_s, u"  zhaoliu8 "_s)) << "stored trimmed";
    ASSERT_TRUE(edit(u"zhaoliu8"_s, u"密码"_s, u" Zhaoliu88 "_s));
    ASSERT_TRUE(edit(u"zhaoliu8"_s, u"备份数据范围"_s, u"全部"_s));
    EXPECT_TRUE(prompter.empty());
    expectEveryPasswordHashed();
    EXPECT_TRUE(signIn(u"zhaoliu8"_s, u"Zhaoliu88"_s));
    EXPECT_EQ(store.user.backupRange.text(), u"/全部/"_s);
    EXPECT_FALSE(signIn(u"zhaoliu8"_s, UserManager::defaultPassword()));
}

TEST_P(UserManagerTest, NamesAndPasswordsThatSignInWouldRefuse)
{
    ASSERT_TRUE(rules.addUser());
    load();
    const QString user
        = recordset->value(recordset->rowCount() - 1, recordset->columnIndex(u"用户名"_s))
              .toString();
    const QString before = storedPassword(user);
    const struct
    {
        const char *name;
        QString column;
        QString value;
        QString refusal;
    } cases[] = {
        { "5-character name", u"用户名"_s, u"abcde"_s, admin::userNameRefusedText() },
        { "17-character name", u"用户名"_s, u"abcdefghijklmnopq"_s, admin::userNameRefusedText() },
        { "quote in the name", u"用户名"_s, u"zhang'san1"_s, admin::userNameRefusedText() },
        { "lower-case password", u"密码"_s, u"abcdefgh"_s, admin::userPasswordRefusedText() },
        { "question mark for the capital", u"密码"_s, u"abcde?1"_s,
            admin::userPasswordRefusedText() },
        { "short password", u"密码"_s, u"Ab1"_s, admin::userPasswordRefusedText() },
        { "Chinese in the password", u"密码"_s, u"Abcdef1中"_s, admin::userPasswordRefusedText() },
    };
    for (const auto &c : cases) {
        prompter.clear();
        EXPECT_FALSE(edit(user, c.column, c.value)) << c.name;
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.last().kind, Kind::Information) << c.name;
        EXPECT_EQ(prompter.last().text, c.refusal) << c.name;
    }
    EXPECT_EQ(scalar(u"select count(*) from mm where 用户名=?"_s, { user }).toInt(), 1);
    EXPECT_EQ(storedPassword(user), before);

    // Leaving the empty password cell keeps the password, silently.
    prompter.clear();
    EXPECT_FALSE(edit(user, u"密码"_s, u""_s));
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(storedPassword(user), before);

    // The demo account is exempt from the rule, as at sign-in.
    EXPECT_TRUE(edit(u"test"_s, u"密码"_s, u"4321"_s));
    EXPECT_TRUE(core::PasswordHash::verify(storedPassword(u"test"_s), u"4321"_s));
}

TEST_P(UserManagerTest, ADuplicateNameShowsTheDatabaseRefusal)
{
    ASSERT_TRUE(rules.addUser());
    load();
    const QString user
        = recordset->value(recordset->rowCount() - 1, recordset->columnIndex(u"用户名"_s))
              .toString();
    ASSERT_TRUE(edit(user, u"用户名"_s, u"zhangsan01"_s));
    ASSERT_TRUE(rules.addUser());
    load();
    const QString second
        = recordset->value(recordset->rowCount() - 1, recordset->columnIndex(u"用户名"_s))
              .toString();
    prompter.clear();
    EXPECT_FALSE(edit(second, u"用户名"_s, u"zhangsan01"_s));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(admin::userSaveFailedText()));
    EXPECT_GT(prompter.last().text.size(), admin::userSaveFailedText().size() + 1);
    EXPECT_EQ(scalar(u"select count(*) from mm where 用户名='zhangsan01'"_s).toInt(), 1);
}

TEST_P(UserManagerTest, NobodyLocksTheUsersOut)
{
    const int test = rowOf(u"test"_s);
    const int managerColumn = recordset->columnIndex(u"用户管理"_s);

    // Own row.
    EXPECT_FALSE(model->removeRows(test, 1));
    EXPECT_EQ(prompter.last().text, admin::userDeleteOwnRowText());

    // The only user manager keeps the right.
    prompter.clear();
    EXPECT_FALSE(model->setData(model->index(test, managerColumn), u"否"_s));
    EXPECT_EQ(prompter.last().text, admin::userLastManagerText());
    EXPECT_EQ(scalar(u"select 用户管理 from mm where 用户名='test'"_s).toString(), u"是"_s);

    // A second manager, signed in: test may then be deleted by him, but he
    // cannot delete himself, and test may lose the right, after which the
    // second manager is the last one.
    ASSERT_TRUE(rules.addUser());
    load();
    const QString added
        = recordset->value(recordset->rowCount() - 1, recordset->columnIndex(u"用户名"_s))
              .toString();
    ASSERT_TRUE(edit(added, u"用户名"_s, u"guanli01"_s));
    ASSERT_TRUE(edit(u"guanli01"_s, u"用户管理"_s, u" 是 "_s)) << "a trimmed 是 counts";
    ASSERT_TRUE(edit(u"guanli01"_s, u"密码"_s, u"Guanli01"_s));
    ASSERT_TRUE(edit(u"test"_s, u"用户管理"_s, u""_s));
    EXPECT_EQ(store.user.rightUserManagement, u""_s) << "the signed-in values follow the edit";
    prompter.clear();
    EXPECT_FALSE(edit(u"guanli01"_s, u"用户管理"_s, QVariant()));
    EXPECT_EQ(prompter.last().text, admin::userLastManagerText());
    prompter.clear();
    EXPECT_FALSE(model->removeRows(rowOf(u"guanli01"_s), 1));
    EXPECT_EQ(prompter.last().text, admin::userLastManagerText());

    ASSERT_TRUE(signIn(u"guanli01"_s, u"Guanli01"_s));
    load(); // the grid of the new session's connection
    // Deleting asks first; No keeps the row.
    prompter.clear();
    prompter.queueAnswers({ false });
    EXPECT_FALSE(model->removeRows(rowOf(u"test"_s), 1));
    EXPECT_EQ(prompter.last().kind, Kind::Question);
    EXPECT_EQ(prompter.last().text, admin::userDeleteQuestion(u"test"_s));
    EXPECT_EQ(scalar(u"select count(*) from mm where 用户名='test'"_s).toInt(), 1);
    prompter.queueAnswers({ true });
    EXPECT_TRUE(model->removeRows(rowOf(u"test"_s), 1));
    EXPECT_EQ(scalar(u"select count(*) from mm where 用户名='test'"_s).toInt(), 0);
}

TEST_P(UserManagerTest, ReloadsTheSignedInValues)
{
    ASSERT_TRUE(edit(u"test"_s, u"备份数据范围"_s, u"2/5"_s));
    ASSERT_TRUE(edit(u"test"_s, u"部门"_s, u"财务部"_s));
    ASSERT_TRUE(edit(u"test"_s, u"excel显示比例"_s, 80));
    EXPECT_EQ(store.user.backupRange.text(), u"/2/5/"_s);
    EXPECT_TRUE(store.user.backupRange.covers(5));
    EXPECT_FALSE(store.user.backupRange.covers(25));
    EXPECT_EQ(store.user.department, u"财务部"_s);
    EXPECT_EQ(store.user.excelZoom, 100) << "a grid edit leaves the zoom";
    ASSERT_TRUE(rules.reloadSignedInUser(UserManager::Reload::AfterRefresh));
    EXPECT_EQ(store.user.excelZoom, 80);
    ASSERT_TRUE(edit(u"test"_s, u"备份数据范围"_s, u""_s));
    EXPECT_TRUE(store.user.backupRange.isNone());
}

TEST_P(UserManagerTest, NamesThatDifferOnlyByCaseAreRefused)
{
    // Three users added in the grid: zhangsan01, ärztin001, and one to rename.
    const auto addNamed = [this](const QString &name) {
        ASSERT_TRUE(rules.addUser());
        load();
        const QString added
            = recordset->value(recordset->rowCount() - 1, recordset->columnIndex(u"用户名"_s))
                  .toString();
        ASSERT_TRUE(edit(added, u"用户名"_s, name)) << name.toStdString();
    };
    addNamed(u"zhangsan01"_s);
    addNamed(u"ärztin001"_s);
    addNamed(u"wangwu001"_s);
    ASSERT_TRUE(edit(u"zhangsan01"_s, u"用户名"_s, u"ZhangSan01"_s)) << "own row, other case";
    ASSERT_TRUE(edit(u"ZhangSan01"_s, u"用户名"_s, u"zhangsan01"_s));
    const struct
    {
        const char *name;
        QString typed;
        QString existing;
    } cases[] = {
        { "first letter", u"Zhangsan01"_s, u"zhangsan01"_s },
        { "all capitals, blanks around", u" ZHANGSAN01 "_s, u"zhangsan01"_s },
        { "letters beyond ASCII", u"ÄRZTIN001"_s, u"ärztin001"_s },
        { "the demo account", u"TEST"_s, u"test"_s },
    };
    for (const auto &c : cases) {
        prompter.clear();
        EXPECT_FALSE(edit(u"wangwu001"_s, u"用户名"_s, c.typed)) << c.name;
        ASSERT_EQ(prompter.messages().size(), 1) << c.name;
        EXPECT_EQ(prompter.last().kind, Kind::Information) << c.name;
        if (c.typed.trimmed().size() >= 6) {
            EXPECT_EQ(
                prompter.last().text, admin::userNameCaseTwinText(c.typed.trimmed(), c.existing))
                << c.name;
        } else {
            EXPECT_EQ(prompter.last().text, admin::userNameRefusedText()) << c.name;
        }
    }
    EXPECT_EQ(scalar(u"select count(*) from mm where 用户名='wangwu001'"_s).toInt(), 1);
    EXPECT_EQ(scalar(u"select count(*) from mm where lower(用户名)='zhangsan01'"_s).toInt(), 1);
}

TEST_P(UserManagerTest, AddingIsRefusedWhenTheNextNameExistsInOtherCase)
{
    // The next user would be new3; NEW3 is there (written by hand).
    exec(u"insert into mm (用户名,密码,excel显示比例) values('wangwu01',?,100)"_s,
        { core::PasswordHash::hash(u"Wangwu01"_s) });
    exec(u"update mm set 用户名='NEW3' where 用户名='wangwu01'"_s);
    const QVariant before = scalar(u"select count(*) from mm"_s);
    EXPECT_FALSE(rules.addUser());
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Information);
    EXPECT_EQ(prompter.last().text, admin::userNameCaseTwinText(u"new3"_s, u"NEW3"_s));
    EXPECT_EQ(scalar(u"select count(*) from mm"_s), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, UserManagerTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql), backendName);

} // namespace
} // namespace admintest

namespace admintest {
namespace {

// The seed rows of a new database, before anyone signs in.
class SeedPasswordTest : public AdminFixture
{ };

void expectNoPlainPassword(sql::Connection &db, const char *where)
{
    const auto rows = db.query(u"select 用户名,密码 from mm"_s);
    ASSERT_TRUE(rows.ok()) << where;
    ASSERT_FALSE(rows->rows.isEmpty()) << where;
    for (int row = 0; row < rows->rows.size(); ++row) {
        const QString stored = rows->value(row, u"密码"_s).toString();
        EXPECT_TRUE(core::PasswordHash::isHash(stored))
            << where << ": " << rows->value(row, u"用户名"_s).toString().toStdString();
    }
}

TEST_P(SeedPasswordTest, TheDemoUserIsStoredHashedAndSignsIn)
{
    expectNoPlainPassword(check(), "new database");
    const QString stored = scalar(u"select 密码 from mm where 用户名='test'"_s).toString();
    EXPECT_TRUE(core::PasswordHash::verify(stored, u"3917"_s));
    ASSERT_TRUE(signIn(u"test"_s, u"3917"_s));
    EXPECT_EQ(scalar(u"select 密码 from mm where 用户名='test'"_s).toString(), stored)
        << "nothing left for the first sign-in to hash";
}

TEST_P(SeedPasswordTest, TheDemoDatabaseHoldsNoPlainPassword)
{
    if (GetParam() != sql::Backend::Sqlite)
        GTEST_SKIP() << "the demo databases are SQLite files";
    // Built as for 体验服务器1, then signed in to through server1.
    const QString path = core::SharedConnection::sqliteDatabasePath(u"demo01"_s);
    const sql::Status built = core::SharedConnection::ensureDemoDatabase(path);
    ASSERT_TRUE(built.ok()) << built.error().message.toStdString();
    {
        auto demo = sql::Connection::open({ sql::Backend::Sqlite, {}, path, {}, {} });
        ASSERT_TRUE(demo.ok()) << demo.error().message.toStdString();
        expectNoPlainPassword(**demo, "demo database");
    }
    store.connection.dbName = u"demo01"_s;
    EXPECT_TRUE(signIn(u"test"_s, u"3917"_s));
    EXPECT_EQ(store.connection.dbName, u"demo01"_s);
}

INSTANTIATE_TEST_SUITE_P(Backends, SeedPasswordTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql), backendName);

} // namespace
} // namespace admintest
