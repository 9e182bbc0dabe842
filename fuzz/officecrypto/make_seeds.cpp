// Writes seed inputs for the fuzz targets into the folder given as argument:
// encrypted packages (password "pw", spin count 1 so that each fuzz run stays
// fast) and plain compound files of a few shapes, version 3 and 4.

#include "platform/officecrypto/AgileEncryption.h"
#include "platform/officecrypto/CompoundFileWriter.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool save(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray encrypted(const QByteArray &package)
{
    const auto out = officecrypto::detail::agileEncrypt(package, u"pw"_s, 1);
    officecrypto::CompoundFileWriter writer;
    writer.addStream(u"EncryptionInfo"_s, out.encryptionInfo);
    writer.addStream(u"EncryptedPackage"_s, out.encryptedPackage);
    return writer.toByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(u"."_s))
        return 1;
    bool ok = save(dir.filePath(u"agile-small"_s), encrypted("PK\x03\x04 tiny package"))
        && save(dir.filePath(u"agile-two-segments"_s), encrypted(QByteArray(5000, 'x')));

    officecrypto::CompoundFileWriter nested;
    nested.addStream(u"\u0006DataSpaces/Version"_s, QByteArray(76, 'v'));
    nested.addStream(u"A/B/C"_s, QByteArray(4100, 'c'));
    for (int i = 0; i < 9; ++i)
        nested.addStream(u"S%1"_s.arg(i), QByteArray(i * 100, char('0' + i)));
    ok = ok && save(dir.filePath(u"nested"_s), nested.toByteArray());

    officecrypto::CompoundFileWriter version4(4);
    version4.addStream(u"EncryptedPackage"_s, QByteArray(5000, 'p'));
    version4.addStream(u"EncryptionInfo"_s, QByteArray(300, 'i'));
    ok = ok && save(dir.filePath(u"version4"_s), version4.toByteArray());
    return ok ? 0 : 1;
}
