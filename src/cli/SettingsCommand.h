#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli settings show [--reveal] | settings set KEY=VALUE…
int runSettings(const QStringList &arguments);

} // namespace cli
