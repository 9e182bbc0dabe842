#pragma once

// Writer of compound files, version 3 (512-byte sectors, the default) or 4
// (4096-byte sectors): allocation table with
// DIFAT sectors when needed, mini stream for streams under 4096 bytes, and a
// balanced red-black directory tree per storage.

#include <QByteArray>
#include <QList>
#include <QString>

namespace officecrypto {

class CompoundFileWriter
{
public:
    explicit CompoundFileWriter(int majorVersion = 3);

    // Adds a stream; storages named by the path ('/'-separated) are created as
    // needed. Names longer than 31 characters, a repeated path or a stream of
    // 4 GB or more throw Error.
    void addStream(const QString &path, const QByteArray &data);

    QByteArray toByteArray() const;

private:
    struct Node
    {
        QString name;
        bool storage = false;
        QByteArray data;
        QList<int> children;
    };

    int childNamed(int parent, const QString &name) const;

    int m_majorVersion;
    QList<Node> m_nodes; // m_nodes[0] is the root storage
};

} // namespace officecrypto
