#include "cli/UserSession.h"

#include "app/SignIn.h"
#include "core/MachineCode.h"
#include "core/ProgramFolder.h"

#include <QTextStream>

namespace cli {

using namespace Qt::StringLiterals;

UserSession::UserSession(QString programFolder)
    : home(std::move(programFolder))
    , settings(store, prompter, home)
{ }

std::unique_ptr<UserSession> signInFromOptions(const QMap<QString, QString> &options)
{
    QStringList homeArguments;
    if (options.contains(u"--home"_s))
        homeArguments << u"--home"_s << options.value(u"--home"_s);
    const QString home = core::ProgramFolder::choose(homeArguments);
    if (const QString prepared = core::ProgramFolder::prepare(home); !prepared.isEmpty()) {
        QTextStream(stderr) << prepared << '\n';
        return nullptr;
    }

    auto session = std::make_unique<UserSession>(home);
    if (!session->settings.ReadSwitchSheet())
        return nullptr;
    core::SignInFields fields;
    if (session->settings.ReadSettings(fields) != core::SettingsWorkbooks::ReadResult::Read)
        return nullptr;
    const QString server = options.contains(u"--server"_s)
        ? options.value(u"--server"_s)
        : fields.serverList.value(std::max(0, fields.currentServer));
    session->store.startup.machineCode = core::machineCode();
    app::SignIn signIn(session->store, session->prompter, session->settings);
    if (!signIn.run(options.value(u"--user"_s), readPassword(u"TIANBIAO_PASSWORD"_s), server)
             .signedIn)
        return nullptr;
    return session;
}

} // namespace cli
