#include "testsupport/TemporaryHome.h"

#include "core/ProgramFolder.h"

#include <QDir>

namespace testsupport {

TemporaryHome::TemporaryHome(bool fromDist)
    : m_previous(QDir::currentPath())
{
    if (fromDist)
        core::ProgramFolder::copyTree(core::ProgramFolder::distFolder(), m_dir.path(), nullptr);
    QDir::setCurrent(m_dir.path());
}

TemporaryHome::~TemporaryHome()
{
    QDir::setCurrent(m_previous);
}

QString sourceDir()
{
    const QString fromEnv = qEnvironmentVariable("TIANBIAO_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(TIANBIAO_SOURCE_DIR) : fromEnv;
}

} // namespace testsupport
