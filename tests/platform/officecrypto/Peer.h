#pragma once

// Runs tests/platform/officecrypto/peer.py, the independent implementations
// (LibreOffice, msoffcrypto-tool, olefile, openpyxl) the tests compare with.

#include <QByteArray>
#include <QStringList>

namespace testsupport {

struct PeerResult
{
    enum Status { Ok, Refused, Missing } status = Missing;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};

PeerResult runPeer(const QStringList &arguments);

QString officeCryptoFixture(const QString &name);
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &data);

} // namespace testsupport
