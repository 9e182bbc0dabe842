#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli script run FILE [--db DATABASE]
int runScript(const QStringList &arguments);

} // namespace cli
