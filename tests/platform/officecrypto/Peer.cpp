#include "Peer.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace testsupport {

PeerResult runPeer(const QStringList &arguments)
{
    PeerResult result;
    const QString python = u"/usr/bin/python3"_s;
    if (!QFile::exists(python))
        return result;
    QProcess process;
    process.start(
        python, QStringList { QStringLiteral(OFFICECRYPTO_TEST_DIR "/peer.py") } + arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
        result.status = PeerResult::Refused;
        result.errors = "peer did not finish";
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        result.status = PeerResult::Refused;
    else if (process.exitCode() == 77)
        result.status = PeerResult::Missing;
    else
        result.status = process.exitCode() == 0 ? PeerResult::Ok : PeerResult::Refused;
    return result;
}

QString officeCryptoFixture(const QString &name)
{
    return QStringLiteral(OFFICECRYPTO_TEST_DIR "/fixtures/") + name;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace testsupport
