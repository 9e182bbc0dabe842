#include "core/Store.h"

namespace core {

bool Store::hasTable(const QString &name) const
{
    return tableList.contains(u',' + name + u',');
}

} // namespace core
