#include "core/MachineCode.h"

#include <QFile>
#include <QMessageAuthenticationCode>

namespace core {

using namespace Qt::StringLiterals;

QString machineCodeFromFile(const QString &machineIdPath)
{
    QFile file(machineIdPath);
    if (!file.open(QIODevice::ReadOnly))
        return u"无机器码"_s;
    const QByteArray id = file.readAll().trimmed();
    if (id.isEmpty())
        return u"无机器码"_s;
    // The key makes the identifier specific to this program, so it cannot be
    // matched with the machine id other programs see.
    const QByteArray mac = QMessageAuthenticationCode::hash(
        id, QByteArrayLiteral("tianbiao-workstation"), QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toHex().left(20).toUpper());
}

QString machineCode()
{
    for (const QString &path : { u"/etc/machine-id"_s, u"/var/lib/dbus/machine-id"_s }) {
        const QString code = machineCodeFromFile(path);
        if (code != u"无机器码")
            return code;
    }
    return u"无机器码"_s;
}

} // namespace core
