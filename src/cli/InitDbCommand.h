#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli init-db --backend B --server S --database D --user U [--home DIR]
// Creates the missing tables of a database (password from TIANBIAO_DB_PASSWORD
// or the first line of standard input).
int runInitDb(const QStringList &arguments);

} // namespace cli
