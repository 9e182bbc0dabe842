#pragma once

#include "core/GridRules.h"

#include <QString>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace admin {

// The logic of the user management window ("用户管理"), on the table mm over
// the shared connection.
//
// mm.密码 holds only password hashes: the grid shows a mask, a typed
// password must pass the sign-in rules (6 to 16 characters, upper and lower
// letters and a digit, no punctuation; the account "test" is exempt as at
// sign-in) and is stored as the hash of its trimmed text, and a new user's
// default password is stored hashed. A user name that sign-in would refuse is
// refused, and so is a name that differs from another user's only by case
// (sign-in compares names case-insensitively on every backend, so it could
// not tell the two apart). The signed-in user cannot delete his own row, and the last user
// holding 用户管理 "是" can neither be deleted nor lose that right.
class UserManager : public core::GridRules
{
public:
    UserManager(core::Store &store, core::Prompter &prompter);

    // The password a new user gets.
    static QString defaultPassword() { return QStringLiteral("73915482"); }

    // Whether sign-in could find a user of this name (trimmed): "test", or 6
    // to 16 characters without punctuation.
    static bool userNameAcceptable(const QString &name);
    // Whether sign-in could accept this password (trimmed) for `userName`.
    static bool passwordAcceptable(const QString &userName, const QString &password);

    // "增加用户": the user "new" + n, n being one more than the highest 序号
    // (1 for an empty table), with the default password and zoom 100.
    // False when the database refused it or a user "NEW" + n exists (the
    // message has been shown).
    bool addUser();

    // What a reload of the signed-in values refreshes besides the rights,
    // ranges and WPS row cap: after a grid edit the department and person
    // name, after the refresh button the zoom.
    enum class Reload { AfterGridEdit, AfterRefresh };
    // Reads the signed-in user's row again and replaces the signed-in values.
    // A row that is gone leaves them as they are (the main window's re-check
    // ends the session). False when the query failed (shown).
    bool reloadSignedInUser(Reload kind);

    // GridRules
    core::EditDecision decideEdit(
        const QVariant &rowNumber, const QString &column, const QVariant &typed) override;
    std::optional<QString> deleteRefusal(const QVariant &rowNumber) override;
    QString deleteQuestion(const QVariantMap &row) const override;
    QVariant shown(const QString &column, const QVariant &value, int role) const override;
    void changed() override;
    QString writeFailedText() const override;

private:
    // Another user (not the row numbered `rowNumber`; null: any) whose name
    // equals `name` but for case. Exact equals are left to the database's
    // unique constraint. An empty text when there is none; nullopt when the
    // query failed (shown).
    std::optional<QString> caseTwinOf(const QString &name, const QVariant &rowNumber);
    // Whether another row than `rowNumber` holds 用户管理 "是"; nullopt when
    // the query failed (shown).
    std::optional<bool> anotherManagerThan(const QVariant &rowNumber);
    std::optional<bool> isManager(const QVariant &rowNumber);

    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace admin
