#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli report NAME --user U [--out FILE] [--server ENTRY] [--home DIR]:
// signs the user in as the sign-in window does and builds the template report
// NAME headless with that user's rights and zoom, writing the workbook.
int runReport(const QStringList &arguments);

} // namespace cli
