#pragma once

#include "core/Store.h"
#include "testsupport/TestDatabase.h"

#include <QString>

#include <memory>

namespace testsupport {

// A store signed in as a user with every right and range on a fresh database
// that holds the schema and the demo rows (table1 employees, table2 monthly
// cost-volume-profit, table3 financial lines; the three seed reports in
// twomenu and three data tables in datatable, numbered 1 to 3, in the
// categories 1 and 2; further demo directory rows are removed).
class DemoStore
{
public:
    // Null (with the reason) when the backend is not available here.
    static std::unique_ptr<DemoStore> create(sql::Backend backend, QString *skipReason);

    core::Store store;
    // A second connection to the same database, for checks.
    sql::Connection &check() { return m_database->connection(); }

    // Runs a statement on the checking connection; fails the test on error.
    void exec(const QString &statement, const QVariantList &values = {});
    // First column of the first row, read on the checking connection.
    QVariant scalar(const QString &statement, const QVariantList &values = {});

private:
    std::unique_ptr<TestDatabase> m_database;
};

// Every right "是" and every range "/全部/".
void grantEverything(core::SignedInUser &user);

} // namespace testsupport

#define TB_OPEN_DEMO_STORE(var, backend)                                                           \
    QString var##SkipReason;                                                                       \
    std::unique_ptr<testsupport::DemoStore> var                                                    \
        = testsupport::DemoStore::create(backend, &var##SkipReason);                               \
    if (!var)                                                                                      \
    GTEST_SKIP() << var##SkipReason.toStdString()
