#include "core/MasterCleanup.h"

#include "core/Flags.h"
#include "core/SchemaTables.h"
#include "core/SharedConnection.h"
#include "core/Store.h"

namespace core {

using namespace Qt::StringLiterals;

void cleanUpMaintenanceDatabase(Store &store)
{
    sql::ConnectionSettings settings = SharedConnection::settingsOf(store);
    const auto maintenance = sql::Dialect::forBackend(settings.backend).maintenanceDatabase();
    if (!maintenance)
        return;

    if (store.sharedConnection)
        store.sharedConnection->close();
    store.connectedFlag = connectedflag::cleanedUp;

    settings.database = *maintenance;
    auto opened = sql::Connection::open(settings);
    if (!opened)
        return;
    sql::Connection &master = **opened;
    const auto tables = master.baseTables();
    if (!tables)
        return;
    const QStringList present = *tables;
    auto has
        = [&present](const QString &name) { return present.contains(name, Qt::CaseInsensitive); };

    bool demoTablesFound = false;
    for (const QString &name : SchemaTables::reservedNames()) {
        if (name != u"jiqima" && has(name))
            demoTablesFound = true;
    }
    if (!demoTablesFound)
        return;

    QStringList drop { u"loginlist"_s, u"logininfo"_s, u"mm"_s, u"onemenu"_s, u"reportcode"_s,
        u"twomenu"_s, u"datatable"_s };
    for (int i = 1; i <= 50; ++i)
        drop.append(u"table"_s + QString::number(i));
    for (const QString &name : drop) {
        if (has(name) && !master.execute(master.dialect().dropTable(name)))
            return;
    }
}

} // namespace core
