#pragma once

// Reader of compound files (the OLE2 container of legacy Office files and of
// encrypted OOXML packages), versions 3 and 4.
//
// The input is untrusted: every sector index, chain and directory link is
// checked, cycles are detected, and a damaged file throws officecrypto::Error
// (never reads out of bounds). The reader keeps a shared copy of the bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace officecrypto {

class CompoundFileReader
{
public:
    // Parses the header, allocation tables and directory; throws Error when damaged.
    explicit CompoundFileReader(const QByteArray &data);

    // Paths of all streams, storages joined by '/' (e.g. "\u0006DataSpaces/Version").
    QStringList streamPaths() const;
    // Stream names compare case-insensitively, as the format says.
    bool hasStream(const QString &path) const;
    // The stream's bytes; throws Error when the stream is missing or its chain is damaged.
    QByteArray stream(const QString &path) const;

private:
    struct Entry
    {
        QString name;
        quint8 type = 0;
        quint32 left = 0, right = 0, child = 0;
        quint32 start = 0;
        quint64 size = 0;
        QString path; // filled while walking the tree; empty when unreachable
    };

    void readHeader();
    void readAllocationTable();
    void readDirectory();
    void walkTree();
    QList<quint32> chain(const QList<quint32> &table, quint32 start, qsizetype bound,
        qsizetype limit, const char *what) const;
    QByteArray readSectors(const QList<quint32> &sectors) const;
    QByteArray readStream(const Entry &entry) const;
    const Entry *find(const QString &path) const;

    QByteArray m_data;
    qsizetype m_fileSectors = 0;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_miniCutoff = 4096;
    quint16 m_majorVersion = 3;
    quint32 m_fatSectorCount = 0;
    quint32 m_firstDirectorySector = 0;
    quint32 m_firstMiniFatSector = 0;
    quint32 m_miniFatSectorCount = 0;
    quint32 m_firstDifatSector = 0;
    quint32 m_difatSectorCount = 0;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QList<Entry> m_entries;
    QByteArray m_miniStream;
};

} // namespace officecrypto
