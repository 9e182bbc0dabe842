#include "app/SignIn.h"

#include "core/CredentialRules.h"
#include "core/Flags.h"
#include "core/Helpers.h"
#include "core/PasswordHash.h"
#include "core/Prompter.h"
#include "core/SettingsWorkbooks.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>

namespace app {

using namespace Qt::StringLiterals;
using core::TextKey;

namespace {

// Raised inside the database steps; turned into the "出现错误" box.
struct StepFailed
{
    QString detail;
};

QSqlRecord recordOf(const sql::RowSet &rows, int row)
{
    QSqlRecord record;
    for (qsizetype i = 0; i < rows.columns.size(); ++i) {
        const QVariant value = rows.rows.at(row).at(i);
        QSqlField field(rows.columns.at(i),
            value.isValid() ? value.metaType() : QMetaType::fromType<QString>());
        field.setValue(value);
        record.append(field);
    }
    return record;
}

template <typename T> T take(sql::Result<T> result)
{
    if (!result)
        throw StepFailed { result.error().message };
    return std::move(result).value();
}

// The local date and time in the form the login log keeps.
QString nowText()
{
    return QDateTime::currentDateTime().toString(u"yyyy/M/d H:mm:ss"_s);
}

} // namespace

SignIn::SignIn(core::Store &store, core::Prompter &prompter, core::SettingsWorkbooks &settings)
    : m_store(store)
    , m_prompter(prompter)
    , m_settings(settings)
{ }

void SignIn::applyDemoServer(const QString &serverEntry)
{
    if (const auto preset = core::SharedConnection::demoPresetFor(m_store, serverEntry)) {
        m_store.connection.dbServer = preset->dbServer;
        m_store.connection.dbPassword = preset->dbPassword;
    }
}

bool SignIn::isDemoConnection() const
{
    for (const QString &entry : { core::SharedConnection::demoServer1Entry(),
             core::SharedConnection::demoServer2Entry() }) {
        const auto preset = core::SharedConnection::demoPreset(entry);
        if (preset && preset->dbServer == m_store.connection.dbServer
            && preset->dbPassword == m_store.connection.dbPassword)
            return true;
    }
    return false;
}

SignIn::Result SignIn::run(
    const QString &typedUserName, const QString &typedPassword, const QString &serverEntry)
{
    const QString title = core::standardTitle();
    applyDemoServer(serverEntry);
    if (m_store.isConnected()) {
        if (m_store.sharedConnection)
            m_store.sharedConnection->close();
        m_store.connectedFlag = core::connectedflag::notConnected;
    }
    if (m_store.startup.machineCode == u"无机器码") {
        m_prompter.information(title, core::text(TextKey::SignInNoMachineCode));
        return {};
    }
    if (!core::signInUserNameAcceptable(typedUserName)) {
        m_prompter.information(title, core::text(TextKey::SignInUserNameLength));
        return {};
    }
    if (!core::signInPasswordAcceptable(typedUserName, typedPassword)) {
        m_prompter.information(title, core::text(TextKey::SignInPasswordRule));
        return {};
    }
    // ConnectToServer shows its own failures; without a connection the
    // checks below do nothing.
    core::SharedConnection::ConnectToServer(m_store, m_prompter, serverEntry);
    Result result;
    result.signedIn
        = CheckCredentials(typedUserName, typedPassword, serverEntry, &result.focusUserName);
    return result;
}

bool SignIn::CheckCredentials(const QString &typedUserName, const QString &typedPassword,
    const QString &serverEntry, bool *focusUserName)
{
    if (!m_store.isConnected() || !m_store.sharedConnection)
        return false;
    sql::Connection &db = *m_store.sharedConnection;
    const QString title = core::standardTitle();

    try {
        // The version marker of the database, except on the demo databases.
        if (!isDemoConnection()) {
            const sql::RowSet info = take(db.query(u"select * from logininfo"_s));
            const QString version
                = info.isEmpty() ? QString() : info.value(0, u"版本"_s).toString().trimmed();
            if (version != m_store.settings.schemaVersionToken) {
                m_store.connectedFlag = core::connectedflag::notConnected;
                m_prompter.information(title, core::text(TextKey::SignInVersionMismatch));
                return false;
            }
        }

        // This computer, or every computer, must be permitted.
        const sql::RowSet computers
            = take(db.query(u"select * from jiqima where 机器码=? or 机器码=?"_s,
                { m_store.startup.machineCode, u"全部"_s }));
        if (computers.isEmpty()) {
            m_prompter.error(title, core::text(TextKey::SignInComputerNotPermitted));
            return false;
        }

        // The user with this name and password. The values are bound and the
        // password is compared with the stored hash in our code.
        const QString name = core::stripPunctuation(typedUserName.trimmed());
        const QString password = core::stripPunctuation(typedPassword.trimmed());
        const sql::RowSet users = take(
            db.query(u"SELECT * FROM mm WHERE lower(用户名)=lower(?) ORDER BY 序号"_s, { name }));
        int match = -1;
        bool compared = false;
        for (int row = 0; row < users.rows.size() && match < 0; ++row) {
            const QVariant stored = users.value(row, u"密码"_s);
            if (stored.isNull())
                continue;
            compared = true;
            if (core::PasswordHash::verify(stored.toString(), password))
                match = row;
        }
        // An unknown name costs the same hash computation as a known one, so
        // the time taken does not tell which names exist.
        if (!compared)
            (void)core::PasswordHash::verify(u"$AAAAAAAAAAAAAAAAAAA"_s, password);
        if (match < 0) {
            m_prompter.error(title, core::text(TextKey::SignInWrongCredentials));
            if (focusUserName)
                *focusUserName = true;
            return false;
        }

        // A password written in plain text (by hand or by an override
        // statement) is accepted once and replaced by its hash.
        QString storedPassword = users.value(match, u"密码"_s).toString();
        if (!core::PasswordHash::isHash(storedPassword)) {
            storedPassword = core::PasswordHash::hash(password);
            take(db.execute(u"update mm set 密码=? where 序号=?"_s,
                { storedPassword, users.value(match, u"序号"_s) }));
        }

        m_store.user
            = core::signedInUserFromRow(recordOf(users, match), typedUserName, typedPassword);
        m_store.user.storedPassword = storedPassword;

        const QVariant allowed = users.value(match, u"允许登录机器码"_s);
        if (!allowed.isNull() && allowed.toString().trimmed() != u"全部"
            && !allowed.toString().contains(m_store.startup.machineCode)) {
            m_prompter.error(title, core::text(TextKey::SignInUserComputerRefused));
            return false;
        }

        take(db.execute(
            u"insert into loginlist  (部门,姓名,用户名,机器码,登录时间,备注) values(?,?,?,?,?,'')"_s,
            { m_store.user.department, m_store.user.personName, typedUserName,
                m_store.startup.machineCode, nowText() }));

        // Advice on the demo settings, except on the demo databases.
        const bool demoEntry = core::SharedConnection::demoPreset(serverEntry).has_value();
        applyDemoServer(serverEntry);
        if (!demoEntry) {
            const bool master = m_store.connection.dbName == u"master";
            const bool demoAccount = m_store.settings.backOfficeAccount == u"test";
            if (master && demoAccount)
                m_prompter.information(title, core::text(TextKey::SignInAdviceDemoBoth));
            else if (master)
                m_prompter.information(title, core::text(TextKey::SignInAdviceDemoDatabase));
            else if (demoAccount)
                m_prompter.information(title, core::text(TextKey::SignInAdviceDemoAccount));
        }

        // Software information changed in the database reaches the switch
        // sheet and memory.
        const sql::RowSet info = take(db.query(u"SELECT * FROM logininfo"_s));
        if (!info.isEmpty()) {
            struct Pair
            {
                const char16_t *column;
                QString *memory;
                int row;
            };
            const Pair pairs[] = {
                { u"软件名称", &m_store.settings.systemName, 5 },
                { u"登录页标题", &m_store.settings.loginTitle, 3 },
                { u"无权限提示", &m_store.settings.noPermissionText, 4 },
            };
            QMap<int, QString> changed;
            for (const Pair &p : pairs) {
                const QString value
                    = info.value(0, QString::fromUtf16(p.column)).toString().trimmed();
                if (!value.isEmpty() && value != *p.memory) {
                    *p.memory = value;
                    changed.insert(p.row, value);
                }
            }
            if (!changed.isEmpty()) {
                const core::Outcome written = m_settings.WriteSwitchSheet(changed);
                if (!written)
                    throw StepFailed { written.message };
            }
        }
        return true;
    } catch (const StepFailed &failure) {
        m_prompter.error(
            u"出现错误"_s, core::text(TextKey::SignInError) + u"\n"_s + failure.detail);
        return false;
    }
}

} // namespace app
