#pragma once

namespace core {

class Store;

// Removes the system's tables that a demo set-up left in the server's own
// database ("master" on SQL Server): closes the shared connection (its flag
// becomes "no"), connects with the same server, account and password to that
// database and, when it holds any reserved table other than jiqima, drops
// every system and data table it holds; jiqima is never dropped. Does nothing
// on a backend without such a database. Errors end it silently.
void cleanUpMaintenanceDatabase(Store &store);

} // namespace core
