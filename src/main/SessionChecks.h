#pragma once

#include <QString>

namespace core {
struct ConnectionParameters;
class Store;
} // namespace core

namespace mainwindow {

// The re-check of the signed-in user when the main window becomes active.
enum class RecheckResult {
    Valid, // the user's mm row still holds the password read at sign-in
    Gone, // the row was deleted or its password changed
    Failed, // the query could not run
};

// Looks for the signed-in user's row with the password text read at sign-in
// (both bound).
RecheckResult recheckSignedInUser(core::Store &store);

// Whether the exit clean-up of the server's own database applies: a server
// on a private network (trimmed dbServer starting with "10.", "192.168.",
// "127." or "172.16" to "172.31") and a database other than "master".
bool maintenanceCleanUpApplies(const core::ConnectionParameters &parameters);

// One tick of the title timer: with `dynamicTitle` "是" the counter moves on
// (back to 1 past the name's length) and the title is the name's first
// `counter` characters; otherwise nothing changes and an empty text is
// returned.
QString titleTick(int &counter, const QString &dynamicTitle, const QString &systemName);

} // namespace mainwindow
