#pragma once

#include <QStringList>

namespace cli {

// tianbiao-cli backup --user U [--out FILE] [--server ENTRY] [--home DIR]:
// signs the user in as the sign-in window does and backs up the data tables
// of that user's 备份数据范围 into a workbook from 报表模板/备份.xltx, rows
// streamed from the server. For nightly backups.
int runBackup(const QStringList &arguments);

} // namespace cli
