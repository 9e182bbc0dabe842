#include "admin/UserManager.h"

#include "admin/AdminMessages.h"
#include "core/CredentialRules.h"
#include "core/Helpers.h"
#include "core/PasswordHash.h"
#include "core/Prompter.h"
#include "core/Rights.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace admin {

using namespace Qt::StringLiterals;

namespace {

const QString kDemoAccount = u"test"_s;

bool holdsUserManagement(const QVariant &value)
{
    return core::isGranted(core::rightFromColumn(value));
}

} // namespace

UserManager::UserManager(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

bool UserManager::userNameAcceptable(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed == kDemoAccount)
        return true;
    // Sign-in strips punctuation from the typed name, so a stored name with
    // punctuation could never be found.
    return core::signInUserNameAcceptable(trimmed) && !core::containsPunctuation(trimmed);
}

bool UserManager::passwordAcceptable(const QString &userName, const QString &password)
{
    const QString trimmed = password.trimmed();
    if (trimmed.isEmpty() || core::containsPunctuation(trimmed))
        return false;
    return core::signInPasswordAcceptable(userName, trimmed);
}

bool UserManager::addUser()
{
    sql::Connection &db = *m_store.sharedConnection;
    const sql::Result<QVariant> highest = db.scalar(u"select max(序号) from mm"_s);
    if (!highest) {
        core::showQueryFailed(m_prompter, highest.error().message);
        return false;
    }
    const qint64 n = highest->isNull() ? 1 : highest->toLongLong() + 1;
    const QString name = u"new"_s + QString::number(n);
    const std::optional<QString> twin = caseTwinOf(name, QVariant());
    if (!twin)
        return false;
    if (!twin->isEmpty()) {
        m_prompter.information(core::standardTitle(), userNameCaseTwinText(name, *twin));
        return false;
    }
    const sql::Result<qint64> added
        = db.execute(u"insert into mm (用户名,密码,excel显示比例) values(?,?,100)"_s,
            { QVariant(name), QVariant(core::PasswordHash::hash(defaultPassword())) });
    if (!added) {
        m_prompter.error(
            core::standardTitle(), userSaveFailedText() + u"\n"_s + added.error().message);
        return false;
    }
    return true;
}

bool UserManager::reloadSignedInUser(Reload kind)
{
    if (!m_store.sharedConnection)
        return false;
    const sql::Result<sql::RowSet> rows = m_store.sharedConnection->query(
        u"SELECT * FROM mm WHERE 序号=?"_s, { m_store.user.userRowNumber });
    if (!rows) {
        core::showQueryFailed(m_prompter, rows.error().message);
        return false;
    }
    if (rows->isEmpty())
        return true;
    const auto value = [&rows](const QString &column) { return rows->value(0, column); };

    core::SignedInUser &user = m_store.user;
    user.rightChangePassword = core::rightFromColumn(value(u"修改密码"_s));
    user.rightUserManagement = core::rightFromColumn(value(u"用户管理"_s));
    user.rightComputerList = core::rightFromColumn(value(u"机器码管理"_s));
    user.rightDatabaseSettings = core::rightFromColumn(value(u"数据库设置"_s));
    user.rightDirectorySettings = core::rightFromColumn(value(u"目录设置"_s));
    user.rightSoftwareInfo = core::rightFromColumn(value(u"软件信息设置"_s));
    user.viewReportRange = core::Range::fromColumn(value(u"查看报表范围"_s));
    user.viewReportDataRange = core::Range::fromColumn(value(u"查看报表数据范围"_s));
    user.uploadRange = core::Range::fromColumn(value(u"上传数据范围"_s));
    user.modifyDataRange = core::Range::fromColumn(value(u"修改数据范围"_s));
    user.auditRange = core::Range::fromColumn(value(u"审核数据范围"_s));
    user.closingRange = core::Range::fromColumn(value(u"结账数据范围"_s));
    const QVariant backup = value(u"备份数据范围"_s);
    user.backupRange = (backup.isNull() || backup.toString().trimmed().isEmpty())
        ? core::Range(u"无"_s)
        : core::Range::fromColumn(backup);
    const QVariant wps = value(u"wps下载数据最大行数"_s);
    user.wpsDownloadMaxRows = wps.isNull() ? u"50"_s : wps.toString();

    if (kind == Reload::AfterGridEdit) {
        user.department = value(u"部门"_s).toString().trimmed();
        user.personName = value(u"姓名"_s).toString().trimmed();
    } else {
        bool ok = false;
        const int zoom = value(u"excel显示比例"_s).toString().trimmed().toInt(&ok);
        user.excelZoom = ok ? qint16(zoom) : qint16(100);
    }
    return true;
}

std::optional<QString> UserManager::caseTwinOf(const QString &name, const QVariant &rowNumber)
{
    // Compared here rather than in SQL: lower() of SQLite folds ASCII only.
    const sql::Result<sql::RowSet> rows
        = m_store.sharedConnection->query(u"select 序号,用户名 from mm"_s);
    if (!rows) {
        core::showQueryFailed(m_prompter, rows.error().message);
        return std::nullopt;
    }
    for (int row = 0; row < rows->rows.size(); ++row) {
        if (!rowNumber.isNull()
            && rows->value(row, u"序号"_s).toLongLong() == rowNumber.toLongLong())
            continue;
        const QString other = rows->value(row, u"用户名"_s).toString().trimmed();
        if (other != name && other.compare(name, Qt::CaseInsensitive) == 0)
            return other;
    }
    return QString();
}

std::optional<bool> UserManager::isManager(const QVariant &rowNumber)
{
    const sql::Result<sql::RowSet> rows
        = m_store.sharedConnection->query(u"select 用户管理 from mm where 序号=?"_s, { rowNumber });
    if (!rows) {
        core::showQueryFailed(m_prompter, rows.error().message);
        return std::nullopt;
    }
    return !rows->isEmpty() && holdsUserManagement(rows->value(0, u"用户管理"_s));
}

std::optional<bool> UserManager::anotherManagerThan(const QVariant &rowNumber)
{
    const sql::Result<sql::RowSet> rows = m_store.sharedConnection->query(
        u"select 序号,用户管理 from mm where 序号<>?"_s, { rowNumber });
    if (!rows) {
        core::showQueryFailed(m_prompter, rows.error().message);
        return std::nullopt;
    }
    for (int row = 0; row < rows->rows.size(); ++row) {
        if (holdsUserManagement(rows->value(row, u"用户管理"_s)))
            return true;
    }
    return false;
}

core::EditDecision UserManager::decideEdit(
    const QVariant &rowNumber, const QString &column, const QVariant &typed)
{
    if (column == u"用户名") {
        const QString name = typed.toString().trimmed();
        if (!userNameAcceptable(name))
            return core::EditDecision::refuse(userNameRefusedText());
        const std::optional<QString> twin = caseTwinOf(name, rowNumber);
        if (!twin)
            return core::EditDecision::ignore();
        if (!twin->isEmpty())
            return core::EditDecision::refuse(userNameCaseTwinText(name, *twin));
        return core::EditDecision::write(name);
    }
    if (column == u"密码") {
        // The cell opens empty (it never shows the stored hash); leaving it
        // empty keeps the password.
        if (typed.toString().trimmed().isEmpty())
            return core::EditDecision::ignore();
        const sql::Result<QVariant> name = m_store.sharedConnection->scalar(
            u"select 用户名 from mm where 序号=?"_s, { rowNumber });
        if (!name) {
            core::showQueryFailed(m_prompter, name.error().message);
            return core::EditDecision::ignore();
        }
        if (!passwordAcceptable(name->toString().trimmed(), typed.toString()))
            return core::EditDecision::refuse(userPasswordRefusedText());
        return core::EditDecision::write(core::PasswordHash::hash(typed.toString().trimmed()));
    }
    if (column == u"用户管理" && !holdsUserManagement(typed)) {
        const std::optional<bool> manager = isManager(rowNumber);
        if (!manager)
            return core::EditDecision::ignore();
        if (*manager) {
            const std::optional<bool> another = anotherManagerThan(rowNumber);
            if (!another)
                return core::EditDecision::ignore();
            if (!*another)
                return core::EditDecision::refuse(userLastManagerText());
        }
    }
    return core::EditDecision::write(typed);
}

std::optional<QString> UserManager::deleteRefusal(const QVariant &rowNumber)
{
    if (rowNumber.isNull())
        return std::nullopt;
    if (rowNumber.toLongLong() == m_store.user.userRowNumber)
        return userDeleteOwnRowText();
    const std::optional<bool> manager = isManager(rowNumber);
    if (!manager)
        return QString();
    if (*manager) {
        const std::optional<bool> another = anotherManagerThan(rowNumber);
        if (!another)
            return QString();
        if (!*another)
            return userLastManagerText();
    }
    return std::nullopt;
}

QString UserManager::deleteQuestion(const QVariantMap &row) const
{
    return userDeleteQuestion(row.value(u"用户名"_s).toString());
}

QVariant UserManager::shown(const QString &column, const QVariant &value, int role) const
{
    if (column != u"密码")
        return value;
    // Neither a password nor its hash is ever shown; the editor opens empty.
    return role == Qt::DisplayRole ? QVariant(passwordMask()) : QVariant(QString());
}

void UserManager::changed()
{
    reloadSignedInUser(Reload::AfterGridEdit);
}

QString UserManager::writeFailedText() const
{
    return userSaveFailedText();
}

} // namespace admin
