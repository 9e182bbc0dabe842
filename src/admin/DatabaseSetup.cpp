#include "admin/DatabaseSetup.h"

#include "admin/AdminMessages.h"
#include "core/Flags.h"
#include "core/MasterCleanup.h"
#include "core/Prompter.h"
#include "core/SchemaCreator.h"
#include "core/SettingsWorkbooks.h"
#include "core/SharedConnection.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace admin {

using namespace Qt::StringLiterals;
using core::TextKey;

namespace {

core::ConnectionParameters parametersOf(const DatabaseFields &fields)
{
    return { fields.server.trimmed(), fields.dbName.trimmed(), fields.user.trimmed(),
        fields.password.trimmed(), fields.backend };
}

} // namespace

DatabaseSetup::DatabaseSetup(
    core::Store &store, core::Prompter &prompter, core::SettingsWorkbooks &settings)
    : m_store(store)
    , m_prompter(prompter)
    , m_settings(settings)
{ }

DatabaseFields DatabaseSetup::storedFields() const
{
    const core::Settings &s = m_store.settings;
    return { s.backendKind.isEmpty() ? u"sqlite"_s : s.backendKind, s.storedServer, s.storedDbName,
        s.storedDbUser, s.storedDbPassword, s.demoDatabaseMode == u"是" };
}

bool DatabaseSetup::save(const DatabaseFields &fields, DatabaseAction action)
{
    if (!validateDatabaseFields(fields, action, m_store.settings.backOfficeAccount, m_prompter))
        return false;

    const core::ConnectionParameters typed = parametersOf(fields);
    const QString demoFlag = fields.demo ? u"是"_s : u"不是"_s;
    core::SettingsUpdate update;
    update.demoDatabaseMode = demoFlag;
    update.schemaVersionToken = core::SchemaCreator::versionMarker();
    update.pieces.insert(core::PieceValue::Server, typed.dbServer);
    update.pieces.insert(core::PieceValue::DbName, typed.dbName);
    update.pieces.insert(core::PieceValue::DbUser, typed.dbUser);
    update.pieces.insert(core::PieceValue::DbPassword, typed.dbPassword);
    update.pieces.insert(core::PieceValue::Backend, typed.backendKind);
    // A failure while writing the settings workbook says why; the file keeps
    // its old content.
    const core::Outcome saved = m_settings.SaveSettings(update);
    if (!saved) {
        m_prompter.error(core::standardTitle(), settingsNotSaved(saved.message));
        return false;
    }

    core::Settings &s = m_store.settings;
    s.schemaVersionToken = core::SchemaCreator::versionMarker();
    s.storedServer = typed.dbServer;
    s.storedDbName = typed.dbName;
    s.storedDbUser = typed.dbUser;
    s.storedDbPassword = typed.dbPassword;
    s.backendKind = typed.backendKind;
    s.demoDatabaseMode = demoFlag;
    if (!fields.demo)
        m_store.connection = typed;
    else if (action == DatabaseAction::Initialise)
        m_store.connection = {};
    return true;
}

bool DatabaseSetup::saveParameters(const DatabaseFields &fields)
{
    if (!save(fields, DatabaseAction::SaveParameters))
        return false;
    m_prompter.information(core::standardTitle(), core::text(TextKey::DbSettingsSaved));
    return true;
}

bool DatabaseSetup::initialise(const DatabaseFields &fields, const core::OverrideSheets &overrides)
{
    const QString title = core::standardTitle();
    QString tableList;
    // Opening an embedded database creates its file: its name is checked
    // first, so a refused name leaves nothing behind.
    if (!fields.demo && fields.backend == u"sqlite"
        && !validateDatabaseFields(
            fields, DatabaseAction::Initialise, m_store.settings.backOfficeAccount, m_prompter))
        return false;
    if (!fields.demo) {
        // The typed parameters, connected before anything is checked; the new
        // connection replaces the shared one.
        core::Store scratch;
        scratch.connection = parametersOf(fields);
        auto opened = sql::Connection::open(core::SharedConnection::settingsOf(scratch));
        if (!opened) {
            m_prompter.error(
                title, core::text(TextKey::DbSettingsFailed) + u"\n"_s + opened.error().message);
            return false;
        }
        m_store.sharedConnection = std::move(opened).value();
        m_store.connectedFlag = core::connectedflag::connected;
        const auto tables = core::SharedConnection::readTableList(*m_store.sharedConnection);
        if (!tables) {
            m_prompter.error(
                title, core::text(TextKey::DbSettingsFailed) + u"\n"_s + tables.error().message);
            return false;
        }
        tableList = *tables;
    }

    if (!save(fields, DatabaseAction::Initialise))
        return false;
    if (fields.demo) {
        m_prompter.information(title, core::text(TextKey::DbInitDemoDatabase));
        return false;
    }

    const core::SchemaCreationResult result
        = core::SchemaCreator::createMissing(*m_store.sharedConnection, tableList, overrides);
    core::SchemaCreator::report(result, m_prompter);
    if (result.outcome != core::SchemaOutcome::Created)
        return false;

    // Only a completed initialisation clears the demo tables out of the
    // server's own database.
    const QString server = fields.server.trimmed();
    if (isPrivateAddress(server) && fields.dbName.trimmed() != u"master")
        core::cleanUpMaintenanceDatabase(m_store);
    return true;
}

} // namespace admin
