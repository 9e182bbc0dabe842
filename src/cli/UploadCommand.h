#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli upload TABLE FILE --user U [--mode 替换|增加] [--check]
// [--server ENTRY] [--home DIR]: signs the user in as the sign-in window does
// and uploads FILE into the data table TABLE (its directory name or its file
// name) with the same checks, rights and single transaction as the upload
// window. --check runs the checks alone and lists every bad cell.
int runUpload(const QStringList &arguments);

} // namespace cli
