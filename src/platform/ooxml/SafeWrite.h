#pragma once

// Writing output files: the one routine every engine and every feature uses
// for a file a user names or the program numbers.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace ooxml {

// Writes `data` to `path` so that a crash or a full disk never leaves a
// half-written file and no link is followed: the name must be new or a regular
// file (a symbolic link, a folder, a device or a pipe there is refused) in an
// existing folder, which is never created. The data go to a new temporary file
// in that folder; every write, the flush to disk (fsync) and the size are
// checked before it is renamed over the name, so on any failure the old file
// is kept unchanged and the temporary file is removed.
// Throws FileError; its message names the file and, on a second line, the
// reason in Chinese (see systemErrorText); detail() holds the reason alone.
void writeFileSafely(const QString &path, const QByteArray &data);
// The same for content too large to hold: `produce` writes it to the device
// (a seekable file). Whatever `produce` throws is passed on after the
// temporary file is removed; the old file is kept.
void writeFileSafely(const QString &path, const std::function<void(QIODevice &)> &produce);

// Creates a new empty file `stem` + `suffix` in `folder` exclusively (never
// opening one that exists, never through a link); when the name is taken,
// `stem`-2 + `suffix`, -3 … are tried, so parallel runs each get their own
// file. Returns the absolute path of the created file, which the caller then
// fills with writeFileSafely (and removes when that fails). The folder must
// exist. Throws FileError as writeFileSafely does.
QString createNumberedFile(const QString &folder, const QString &stem, const QString &suffix);

// The reason for a system error number (errno) in Chinese, e.g. ENOSPC
// "磁盘空间不足"; numbers without a text of their own give the system's text.
QString systemErrorText(int code);

} // namespace ooxml
