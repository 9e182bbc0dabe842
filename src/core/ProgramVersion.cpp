#include "core/ProgramVersion.h"

namespace core {

using namespace Qt::StringLiterals;

QString ProgramVersion::number()
{
    return QStringLiteral(TIANBIAO_VERSION);
}

QString ProgramVersion::display()
{
    return u"V"_s + number();
}

} // namespace core
