#include "admin/DatabaseSettingsRules.h"

#include "core/CredentialRules.h"
#include "core/Prompter.h"
#include "core/SystemText.h"

namespace admin {

using namespace Qt::StringLiterals;

bool isPrivateAddress(const QString &server)
{
    if (server.startsWith(u"10.") || server.startsWith(u"192.168.") || server.startsWith(u"127."))
        return true;
    // Only the first six characters are compared: "172.160.1.1" counts too.
    const QString head = server.left(6);
    for (int second = 16; second <= 31; ++second) {
        if (head == u"172." + QString::number(second))
            return true;
    }
    return false;
}

bool isSafeDatabaseFileName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'.'))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
            || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' || u == u'.';
        if (!ok)
            return false;
    }
    return true;
}

namespace {

bool hasBadCharacter(const QString &text)
{
    for (QChar c : text) {
        if (!core::isAllowedClass(c))
            return true;
    }
    return false;
}

bool lengthBetween(const QString &text, int low, int high)
{
    return text.size() >= low && text.size() <= high;
}

} // namespace

bool validateDatabaseFields(const DatabaseFields &fields, DatabaseAction action,
    const QString &backOfficeAccount, core::Prompter &prompter)
{
    const QString server = fields.server.trimmed();
    const QString dbName = fields.dbName.trimmed();
    const QString user = fields.user.trimmed();
    const QString password = fields.password.trimmed();
    const QString title = core::standardTitle();
    auto refuse = [&](core::TextKey key) {
        prompter.information(title, core::text(key));
        return false;
    };

    // An embedded database is a file of this computer: no server, account or
    // password; its name must be a plain file name.
    if (fields.backend == u"sqlite") {
        if (!lengthBetween(dbName, 6, 16) || hasBadCharacter(dbName)
            || !isSafeDatabaseFileName(dbName))
            return refuse(core::TextKey::DbSettingsNameOrPasswordInvalid);
        return true;
    }

    if (backOfficeAccount == u"test" && !server.startsWith(u"127.0.0.1"))
        return refuse(core::TextKey::DbSettingsDemoAccount);
    if (action == DatabaseAction::Initialise && !server.startsWith(u"127.0.0.1")) {
        if (!prompter.askYesNo(title, core::text(core::TextKey::DbInitConfirmRemote),
                core::Prompter::Icon::Information)) {
            return refuse(core::TextKey::DbInitCancelled);
        }
    }
    if (hasBadCharacter(password) || !lengthBetween(password, 6, 16) || hasBadCharacter(dbName)
        || !lengthBetween(dbName, 6, 16))
        return refuse(core::TextKey::DbSettingsNameOrPasswordInvalid);
    if (hasBadCharacter(user) || !lengthBetween(user, 2, 15))
        return refuse(core::TextKey::DbSettingsAccountInvalid);
    if (hasBadCharacter(server) || !lengthBetween(server, 9, 35))
        return refuse(core::TextKey::DbSettingsServerInvalid);
    if (!isPrivateAddress(server) && dbName == u"master")
        return refuse(core::TextKey::DbSettingsMasterOnPublic);
    if (dbName != u"master" && !core::hasMixedComposition(password))
        return refuse(core::TextKey::DbSettingsPasswordComposition);
    return true;
}

} // namespace admin
