#include "testsupport/DemoStore.h"

#include "core/DemoRows.h"
#include "core/OverrideSheets.h"
#include "core/SchemaCreator.h"

#include <gtest/gtest.h>

namespace testsupport {

using namespace Qt::StringLiterals;

std::unique_ptr<DemoStore> DemoStore::create(sql::Backend backend, QString *skipReason)
{
    auto demo = std::unique_ptr<DemoStore>(new DemoStore);
    demo->m_database = TestDatabase::create(backend, skipReason);
    if (!demo->m_database)
        return nullptr;
    sql::Connection &connection = demo->m_database->connection();
    const core::SchemaCreationResult created
        = core::SchemaCreator::createMissing(connection, u","_s, core::NoOverrideSheets());
    if (created.outcome != core::SchemaOutcome::Created) {
        ADD_FAILURE() << created.error.message.toStdString();
        return nullptr;
    }
    const sql::Status rows = core::DemoRows::insert(connection);
    if (!rows) {
        ADD_FAILURE() << rows.error().message.toStdString();
        return nullptr;
    }
    // Only the three seed reports and tables, whatever else the demo set
    // holds: tests name their rows by number.
    for (const QString &statement : { u"delete from twomenu where 序号>3"_s,
             u"delete from datatable where 序号>3"_s, u"delete from onemenu where 序号>2"_s }) {
        const sql::Result<qint64> done = connection.execute(statement);
        if (!done) {
            ADD_FAILURE() << done.error().message.toStdString();
            return nullptr;
        }
    }
    demo->store.sharedConnection = demo->m_database->openAnother();
    demo->store.connectedFlag = u"yess"_s;
    demo->store.settings.noPermissionText = u"您没有此项权限！"_s;
    demo->store.settings.systemName = u"填表演示"_s;
    demo->store.user.userName = u"test"_s;
    grantEverything(demo->store.user);
    return demo;
}

void DemoStore::exec(const QString &statement, const QVariantList &values)
{
    sql::Result<qint64> done = check().execute(statement, values);
    ASSERT_TRUE(done.ok()) << done.error().message.toStdString() << " / "
                           << statement.toStdString();
}

QVariant DemoStore::scalar(const QString &statement, const QVariantList &values)
{
    sql::Result<QVariant> value = check().scalar(statement, values);
    EXPECT_TRUE(value.ok()) << value.error().message.toStdString() << " / "
                            << statement.toStdString();
    return value.ok() ? value.value() : QVariant();
}

void grantEverything(core::SignedInUser &user)
{
    for (QString *right :
        { &user.rightChangePassword, &user.rightUserManagement, &user.rightComputerList,
            &user.rightDatabaseSettings, &user.rightDirectorySettings, &user.rightSoftwareInfo })
        *right = u"是"_s;
    for (core::Range *range : { &user.viewReportRange, &user.viewReportDataRange, &user.uploadRange,
             &user.modifyDataRange, &user.auditRange, &user.closingRange, &user.backupRange })
        *range = core::Range(u"/全部/"_s);
}

} // namespace testsupport
