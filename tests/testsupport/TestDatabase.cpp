#include "testsupport/TestDatabase.h"

#include <QRandomGenerator>

namespace testsupport {

using namespace Qt::StringLiterals;

namespace {

sql::ConnectionSettings postgresAdmin()
{
    sql::ConnectionSettings settings;
    settings.backend = sql::Backend::Postgresql;
    settings.server = qEnvironmentVariable("TIANBIAO_PG_HOST") + u','
        + qEnvironmentVariable("TIANBIAO_PG_PORT");
    settings.database = u"postgres"_s;
    settings.user = qEnvironmentVariable("TIANBIAO_PG_USER");
    settings.password = qEnvironmentVariable("TIANBIAO_PG_PASSWORD");
    return settings;
}

} // namespace

std::string backendTestName(sql::Backend backend)
{
    return sql::backendName(backend).toStdString();
}

std::unique_ptr<TestDatabase> TestDatabase::create(sql::Backend backend, QString *skipReason)
{
    std::unique_ptr<TestDatabase> db(new TestDatabase);
    db->m_settings.backend = backend;
    switch (backend) {
    case sql::Backend::Sqlite:
        db->m_folder = std::make_unique<QTemporaryDir>();
        db->m_settings.database = db->m_folder->filePath(u"test.sqlite3"_s);
        break;
    case sql::Backend::Postgresql: {
        if (qEnvironmentVariableIsEmpty("TIANBIAO_PG_HOST")
            || qEnvironmentVariableIsEmpty("TIANBIAO_PG_PORT")) {
            *skipReason
                = u"没有 PostgreSQL 测试集群（TIANBIAO_PG_HOST/PORT 未设置；scripts/test 会启动它）"_s;
            return nullptr;
        }
        const sql::ConnectionSettings admin = postgresAdmin();
        auto opened = sql::Connection::open(admin);
        if (!opened) {
            *skipReason = u"PostgreSQL 测试集群连不上："_s + opened.error().message;
            return nullptr;
        }
        db->m_postgresName = u"tb_test_%1"_s.arg(QRandomGenerator::global()->generate64(), 0, 16);
        auto created = opened.value()->execute(
            u"create database "_s + db->m_postgresName + u" encoding 'UTF8'"_s);
        if (!created) {
            *skipReason = u"无法创建 PostgreSQL 测试数据库："_s + created.error().message;
            return nullptr;
        }
        db->m_settings = admin;
        db->m_settings.database = db->m_postgresName;
        break;
    }
    case sql::Backend::Mssql:
        *skipReason = u"没有可用于测试的 SQL Server"_s;
        return nullptr;
    }
    auto opened = sql::Connection::open(db->m_settings);
    if (!opened) {
        *skipReason = u"测试数据库打不开："_s + opened.error().message;
        return nullptr;
    }
    db->m_connection = std::move(opened).value();
    return db;
}

TestDatabase::~TestDatabase()
{
    m_connection.reset();
    if (!m_postgresName.isEmpty()) {
        auto admin = sql::Connection::open(postgresAdmin());
        if (admin)
            (void)admin.value()->execute(
                u"drop database if exists "_s + m_postgresName + u" with (force)"_s);
    }
}

std::unique_ptr<sql::Connection> TestDatabase::openAnother() const
{
    auto opened = sql::Connection::open(m_settings);
    return opened ? std::move(opened).value() : nullptr;
}

} // namespace testsupport
