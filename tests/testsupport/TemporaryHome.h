#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A throw-away program folder created from the shipped dist/ folder, made the
// current directory for the lifetime of the object (the previous one is
// restored afterwards).
class TemporaryHome
{
public:
    explicit TemporaryHome(bool fromDist = true);
    ~TemporaryHome();

    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// The source tree (for fixtures under tests/).
QString sourceDir();

} // namespace testsupport
