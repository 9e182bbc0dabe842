#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace core {

// Keeps a program folder current with the files the program ships (its
// dist/ folder: switch sheet, demo and backup templates, help text …).
//
// The program folder records what was shipped into it in the manifest
// `.tianbiao-shipped` (one "SHA-256<TAB>relative path" line per file). On
// each start update() compares three checksums per shipped file: the new
// shipped one, the recorded one and the one of the file in the folder.
// - missing and never shipped before: copied in;
// - missing but recorded: the user removed it, it stays removed;
// - equal to the recorded checksum: the user left it alone, it is replaced
//   by the new version;
// - anything else (changed by the user, or a folder from before manifests
//   whose file differs): left alone, the new version is written beside it
//   as "<name>.新版<version>.<suffix>".
// Files the program does not ship are never touched. Paths in the manifest
// are only compared with shipped paths, never used to open files.
class ShippedFiles
{
public:
    struct Report
    {
        QStringList added; // relative paths
        QStringList updated; // relative paths
        QList<std::pair<QString, QString>> keptBeside; // user's file, new version beside it
        QStringList failures; // reasons in Chinese

        bool isEmpty() const;
        // One line per event, in Chinese, for the start-up log.
        QStringList notes() const;
    };

    static QString manifestFileName();

    // SHA-256 (hex) of every file below `folder`, keyed by relative path
    // with '/' separators. Returns an empty map and sets `error` when the
    // folder or a file cannot be read.
    static QMap<QString, QByteArray> checksums(const QString &folder, QString *error);

    // The manifest recorded in `home`; empty when there is none or it cannot
    // be read.
    static QMap<QString, QByteArray> readManifest(const QString &home);

    // Brings `home` up to date with the shipped folder `dist` as described
    // above and records the new manifest. A file that cannot be written is
    // reported in `failures`; the others are still updated.
    static Report update(const QString &dist, const QString &home);
};

} // namespace core
