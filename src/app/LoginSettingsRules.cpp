#include "app/LoginSettingsRules.h"

#include "core/CredentialRules.h"
#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/SystemText.h"

namespace app {

using namespace Qt::StringLiterals;

bool validateLoginSettings(const LoginSettingsFields &fields, core::Prompter &prompter)
{
    const QString account = fields.backOfficeAccount.trimmed();
    const QString password = fields.backOfficePassword.trimmed();
    const QString presetUser = fields.presetUserName.trimmed();
    const QString presetPassword = fields.presetPassword.trimmed();
    const QString title = core::standardTitle();
    auto refuse = [&](const QString &text) {
        prompter.information(title, text);
        return false;
    };

    for (const QString &text : { account, password, presetUser, presetPassword }) {
        if (!text.isEmpty() && core::containsPunctuation(text))
            return refuse(core::text(core::TextKey::LoginSettingsPunctuation));
    }
    if (fields.systemName.trimmed().isEmpty())
        return refuse(core::text(core::TextKey::LoginSettingsSoftwareNameEmpty));
    if (account != u"test"
        && !(core::hasCredentialShape(account) && core::hasCredentialShape(password)))
        return refuse(core::text(core::TextKey::LoginSettingsBackOfficeLength));
    if (!(account == u"test" && password == u"3917") && !core::hasMixedComposition(password))
        return refuse(core::text(core::TextKey::LoginSettingsBackOfficeComposition));
    if (!presetUser.isEmpty() && presetUser != u"test") {
        if (!core::hasCredentialShape(presetUser) || !core::hasCredentialShape(presetPassword))
            return refuse(
                u"除体验用户名test或者用户名为空以外，登录用户名和密码要求6-16位非汉字字符！"_s);
        if (!core::hasMixedComposition(presetPassword))
            return refuse(
                u"除体验用户名test或者用户名为空以外，登录密码要求包含大小写字母和数字！"_s);
    }
    return true;
}

} // namespace app
