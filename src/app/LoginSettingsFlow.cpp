#include "app/LoginSettingsFlow.h"

#include "app/AppMessages.h"

#include "core/Prompter.h"
#include "core/SettingsWorkbooks.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace app {

using namespace Qt::StringLiterals;

LoginSettingsFlow::LoginSettingsFlow(
    core::Store &store, core::Prompter &prompter, core::SettingsWorkbooks &settings)
    : m_store(store)
    , m_prompter(prompter)
    , m_settings(settings)
{ }

LoginSettingsFields LoginSettingsFlow::load()
{
    LoginSettingsFields f;
    if (m_settings.ReadBackOfficeCredentials()) {
        f.backOfficeAccount = m_store.settings.backOfficeAccount;
        f.backOfficePassword = m_store.settings.backOfficePassword;
    }
    const core::Settings &s = m_store.settings;
    f.prefill = s.prefillCredentials == u"显示";
    f.presetUserName = s.presetUserName;
    f.presetPassword = s.presetPassword;
    f.systemName = s.systemName;
    f.loginTitle = s.loginTitle;
    f.noPermissionText = s.noPermissionText;
    f.dynamicTitle = s.dynamicTitle == u"是";
    return f;
}

bool LoginSettingsFlow::save(const LoginSettingsFields &fields)
{
    if (!validateLoginSettings(fields, m_prompter))
        return false;

    const QString account = fields.backOfficeAccount.trimmed();
    const QString password = fields.backOfficePassword.trimmed();
    const QString prefill = fields.prefill ? u"显示"_s : u"不显示"_s;
    const QString dynamic = fields.dynamicTitle ? u"是"_s : u"不是"_s;

    core::SettingsUpdate update;
    update.prefillCredentials = prefill;
    update.dynamicTitle = dynamic;
    update.presetUserName = fields.presetUserName.trimmed();
    update.presetPassword = fields.presetPassword.trimmed();
    update.pieces.insert(core::PieceValue::Filler, core::fillerValue());
    update.pieces.insert(core::PieceValue::Account, account);
    update.pieces.insert(core::PieceValue::BoPassword, password);
    // A refused write says why; the files keep their content.
    const core::Outcome saved = m_settings.SaveSettings(update);
    if (!saved) {
        m_prompter.error(core::standardTitle(), settingsNotSaved(saved.message));
        return false;
    }
    const core::Outcome written = m_settings.WriteSwitchSheet({ { 5, fields.systemName.trimmed() },
        { 3, fields.loginTitle.trimmed() }, { 4, fields.noPermissionText.trimmed() } });
    if (!written) {
        m_prompter.error(core::standardTitle(), settingsNotSaved(written.message));
        return false;
    }

    core::Settings &s = m_store.settings;
    s.noPermissionText = fields.noPermissionText.trimmed();
    s.presetUserName = fields.presetUserName.trimmed();
    s.presetPassword = fields.presetPassword.trimmed();
    s.systemName = fields.systemName.trimmed();
    s.loginTitle = fields.loginTitle.trimmed();
    s.backOfficeAccount = account;
    s.backOfficePassword = password;
    s.prefillCredentials = prefill;
    s.dynamicTitle = dynamic;

    m_prompter.information(core::standardTitle(),
        core::text(account == u"test" ? core::TextKey::LoginSettingsSavedDemoAccount
                                      : core::TextKey::LoginSettingsSaved));
    return true;
}

} // namespace app
