#pragma once

#include <QByteArray>
#include <QString>

namespace document {

// Writes `data` to `path` so that a crash never leaves a half-written file
// and no link is followed: the name must be new or a regular file (a symbolic
// link, a folder or a device there is refused) in an existing folder; the
// data go to a new temporary file in that folder, which is flushed to disk,
// checked and renamed over the name. Throws FileError naming the file.
void writeFileSafely(const QString &path, const QByteArray &data);

} // namespace document
