#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli sheet dump FILE [--password-env VAR] [--sheet N]
int runSheet(const QStringList &arguments);

} // namespace cli
