#include "main/SessionChecks.h"

#include "admin/DatabaseSettingsRules.h"
#include "core/Store.h"

namespace mainwindow {

using namespace Qt::StringLiterals;

RecheckResult recheckSignedInUser(core::Store &store)
{
    if (!store.sharedConnection || !store.sharedConnection->isOpen())
        return RecheckResult::Failed;
    sql::Result<sql::RowSet> rows = store.sharedConnection->query(
        u"SELECT 用户名 FROM mm WHERE lower(用户名)=lower(?) AND 密码=?"_s,
        { store.user.userName, store.user.storedPassword });
    if (!rows)
        return RecheckResult::Failed;
    return rows->isEmpty() ? RecheckResult::Gone : RecheckResult::Valid;
}

bool maintenanceCleanUpApplies(const core::ConnectionParameters &parameters)
{
    return admin::isPrivateAddress(parameters.dbServer.trimmed()) && parameters.dbName != u"master";
}

QString titleTick(int &counter, const QString &dynamicTitle, const QString &systemName)
{
    if (dynamicTitle != u"是")
        return {};
    ++counter;
    if (counter > systemName.size())
        counter = 1;
    return systemName.left(counter);
}

} // namespace mainwindow
