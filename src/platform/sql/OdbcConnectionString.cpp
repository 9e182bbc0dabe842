#include "platform/sql/OdbcConnectionString.h"

namespace sql {

using namespace Qt::StringLiterals;

QString odbcValue(const QString &value)
{
    const bool needsBraces = value.contains(u';') || value.contains(u'{') || value.contains(u'}')
        || value.contains(u'=') || value != value.trimmed();
    if (!needsBraces)
        return value;
    return u'{' + QString(value).replace(u"}"_s, u"}}"_s) + u'}';
}

QString buildOdbcConnectionString(
    const QString &user, const QString &password, const QString &server, const QString &database)
{
    return u"uid="_s + odbcValue(user) + u";pwd="_s + odbcValue(password)
        + u";driver={SQL Server};server="_s + odbcValue(server) + u";database="_s
        + odbcValue(database);
}

} // namespace sql
