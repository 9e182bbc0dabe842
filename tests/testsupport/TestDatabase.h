#pragma once

#include "platform/sql/Connection.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

namespace sql {
// Readable backend names in test output.
inline void PrintTo(Backend backend, std::ostream *out)
{
    *out << backendName(backend).toStdString();
}
} // namespace sql

namespace testsupport {

// A throw-away database for one test: a SQLite file in a temporary folder,
// or a fresh database on the PostgreSQL cluster that scripts/test starts
// (TIANBIAO_PG_HOST, _PORT, _USER, _PASSWORD), dropped afterwards.
class TestDatabase
{
public:
    // Null when the backend is not available here; `skipReason` says why.
    static std::unique_ptr<TestDatabase> create(sql::Backend backend, QString *skipReason);
    ~TestDatabase();

    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const sql::ConnectionSettings &settings() const { return m_settings; }
    // A connection opened at creation, closed when the database goes.
    sql::Connection &connection() { return *m_connection; }
    // A second, independent connection (another workstation).
    std::unique_ptr<sql::Connection> openAnother() const;

private:
    TestDatabase() = default;

    sql::ConnectionSettings m_settings;
    std::unique_ptr<sql::Connection> m_connection;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_postgresName;
};

// Test-name suffix for a backend ("sqlite", "postgresql").
std::string backendTestName(sql::Backend backend);

} // namespace testsupport

// Creates `var` for `backend` or skips the test with the reason.
#define TB_OPEN_TEST_DATABASE(var, backend)                                                        \
    QString var##SkipReason;                                                                       \
    std::unique_ptr<testsupport::TestDatabase> var                                                 \
        = testsupport::TestDatabase::create(backend, &var##SkipReason);                            \
    if (!var)                                                                                      \
    GTEST_SKIP() << var##SkipReason.toStdString()
