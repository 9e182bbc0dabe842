#pragma once

#include <QString>

namespace ui {

// Texts the shared widget pieces show as they stand.

// The question before the Delete key removes grid rows.
inline QString deleteRowsQuestion(int count)
{
    return QStringLiteral("确定要删除选中的%1行吗？删除后不能恢复。").arg(count);
}

// A grid opened without a database connection.
inline QString noConnectionText()
{
    return QStringLiteral("没有打开的数据库连接。");
}

} // namespace ui
