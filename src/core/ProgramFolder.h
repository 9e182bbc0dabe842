#pragma once

#include <QString>
#include <QStringList>

namespace core {

// The program folder: the folder that holds 报表模板/. Chosen from --home DIR,
// else TIANBIAO_HOME, else the XDG data folder (~/.local/share/tianbiao).
class ProgramFolder
{
public:
    // Picks the folder from the command line and the environment.
    static QString choose(const QStringList &arguments);

    // The shipped default program folder: share/tianbiao/dist beside the
    // installed program, the source tree's dist/ when the program runs from
    // its build folder; TIANBIAO_DIST overrides both.
    static QString distFolder();

    // Creates `home` from the shipped folder when it is missing, else brings
    // its shipped files up to date (ShippedFiles::update; what changed goes
    // to the start-up log), then makes it the current directory. Returns an
    // empty string on success, else the reason in Chinese.
    static QString prepare(const QString &home);

    // Copies every file below `from` into `to`, keeping files that exist.
    static bool copyTree(const QString &from, const QString &to, QString *error);
};

} // namespace core
