#include "admin/PasswordChange.h"

#include "core/CredentialRules.h"
#include "core/Helpers.h"
#include "core/PasswordHash.h"
#include "core/Prompter.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace admin {

using namespace Qt::StringLiterals;
using core::TextKey;

namespace {

// 6 to 16 characters once quotes are doubled and blanks trimmed.
bool lengthAcceptable(const QString &typed)
{
    const qsizetype length = core::QuoteSql(typed).trimmed().size();
    return length >= 6 && length <= 16;
}

bool allAllowed(QStringView text)
{
    for (QChar c : text) {
        if (!core::isAllowedClass(c))
            return false;
    }
    return true;
}

} // namespace

PasswordChange::PasswordChange(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

bool PasswordChange::refuse(const QString &text)
{
    m_prompter.information(core::standardTitle(), text);
    return false;
}

PasswordChange::Outcome PasswordChange::change(
    const QString &oldPassword, const QString &newPassword, const QString &confirmation)
{
    const QString fields[] = { oldPassword, newPassword, confirmation };

    bool allFilled = true;
    for (const QString &field : fields)
        allFilled = allFilled && !field.trimmed().isEmpty();
    if (allFilled) {
        for (const QString &field : fields) {
            if (core::containsPunctuation(field.trimmed())) {
                refuse(core::text(TextKey::PasswordForbiddenCharacter));
                return Outcome::Refused;
            }
        }
    }
    if (m_store.user.userName == u"test") {
        refuse(core::text(TextKey::PasswordDemoAccount));
        return Outcome::Refused;
    }
    for (const QString &field : fields) {
        if (!lengthAcceptable(field)) {
            refuse(core::text(TextKey::PasswordLength));
            return Outcome::Refused;
        }
    }
    const QString newTrimmed = newPassword.trimmed();
    if (!core::hasMixedComposition(newTrimmed) || !allAllowed(newTrimmed)) {
        refuse(core::text(TextKey::PasswordComposition));
        return Outcome::Refused;
    }
    for (const QString &field : fields) {
        if (field.isEmpty()) {
            refuse(core::text(TextKey::PasswordFillIn));
            return Outcome::Refused;
        }
    }

    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return Outcome::Failed;
    sql::Connection &db = *m_store.sharedConnection;
    // The old password is compared with the stored hash here, never in a
    // statement; sign-in compares the trimmed text, so do we.
    const sql::Result<sql::RowSet> rows
        = db.query(u"select 序号,密码 from mm where 用户名=?"_s, { m_store.user.userName });
    if (!rows) {
        core::showQueryFailed(m_prompter, rows.error().message);
        return Outcome::Failed;
    }
    QVariant rowNumber;
    for (int row = 0; row < rows->rows.size() && rowNumber.isNull(); ++row) {
        const QVariant stored = rows->value(row, u"密码"_s);
        if (!stored.isNull()
            && core::PasswordHash::verify(stored.toString(), oldPassword.trimmed()))
            rowNumber = rows->value(row, u"序号"_s);
    }
    if (rowNumber.isNull()) {
        refuse(core::text(TextKey::PasswordOldWrong));
        return Outcome::Refused;
    }
    if (newPassword != confirmation) {
        refuse(core::text(TextKey::PasswordMismatch));
        return Outcome::Refused;
    }

    const sql::Result<qint64> written = db.execute(u"update mm set 密码=? where 序号=?"_s,
        { core::PasswordHash::hash(newTrimmed), rowNumber });
    if (!written) {
        core::showQueryFailed(m_prompter, written.error().message);
        return Outcome::Failed;
    }
    m_prompter.information(core::standardTitle(), core::text(TextKey::PasswordChanged));
    return Outcome::Changed;
}

} // namespace admin
