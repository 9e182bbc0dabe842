#include "platform/officecrypto/OfficeCrypto.h"

#include "platform/officecrypto/AgileEncryption.h"
#include "platform/officecrypto/ByteReader.h"
#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/CompoundFileWriter.h"
#include "platform/officecrypto/CryptoPrimitives.h"
#include "platform/officecrypto/Messages.h"
#include "platform/officecrypto/StandardEncryption.h"

using namespace Qt::StringLiterals;

namespace officecrypto {

namespace {

const QString EncryptionInfoStream = u"EncryptionInfo"_s;
const QString EncryptedPackageStream = u"EncryptedPackage"_s;

// Excel opens a file protected with this password without asking for one.
const QString WriteProtectionPassword = u"VelvetSweatshop"_s;

// A length-prefixed UTF-16 string padded to four bytes.
void appendPaddedString(QByteArray &out, const QString &text)
{
    const QByteArray utf16 = detail::passwordToUtf16(text);
    detail::appendU32(out, quint32(utf16.size()));
    out.append(utf16);
    if (utf16.size() % 4 != 0)
        out.append(QByteArray(4 - utf16.size() % 4, '\0'));
}

void appendVersion(QByteArray &out)
{
    detail::appendU16(out, 1);
    detail::appendU16(out, 0);
}

// The \006DataSpaces storage Office writes next to an encrypted package, naming
// the encryption transform applied to the EncryptedPackage stream.
void addDataSpaces(CompoundFileWriter &writer)
{
    const QString root = u"\u0006DataSpaces/"_s;

    QByteArray version;
    appendPaddedString(version, u"Microsoft.Container.DataSpaces"_s);
    appendVersion(version); // reader
    appendVersion(version); // updater
    appendVersion(version); // writer
    writer.addStream(root + u"Version"_s, version);

    QByteArray entry;
    detail::appendU32(entry, 1); // one reference component
    detail::appendU32(entry, 0); // of type stream
    appendPaddedString(entry, EncryptedPackageStream);
    appendPaddedString(entry, u"StrongEncryptionDataSpace"_s);
    QByteArray map;
    detail::appendU32(map, 8); // header length
    detail::appendU32(map, 1); // one entry
    detail::appendU32(map, quint32(entry.size() + 4));
    map.append(entry);
    writer.addStream(root + u"DataSpaceMap"_s, map);

    QByteArray definition;
    detail::appendU32(definition, 8); // header length
    detail::appendU32(definition, 1); // one transform
    appendPaddedString(definition, u"StrongEncryptionTransform"_s);
    writer.addStream(root + u"DataSpaceInfo/StrongEncryptionDataSpace"_s, definition);

    QByteArray transform;
    QByteArray id;
    appendPaddedString(id, u"{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}"_s);
    detail::appendU32(transform, quint32(8 + id.size())); // bytes before the transform name
    detail::appendU32(transform, 1); // transform type
    transform.append(id);
    appendPaddedString(transform, u"Microsoft.Container.EncryptionTransform"_s);
    appendVersion(transform);
    appendVersion(transform);
    appendVersion(transform);
    detail::appendU32(transform, 0); // encryption name: empty
    detail::appendU32(transform, 0); // block size
    detail::appendU32(transform, 0); // cipher mode
    detail::appendU32(transform, 4); // reserved
    writer.addStream(root + u"TransformInfo/StrongEncryptionTransform/\u0006Primary"_s, transform);
}

// A FILEPASS record among the first records of the workbook globals marks a
// legacy workbook encrypted by its own scheme (records: type, length, data).
bool hasFilePass(const CompoundFileReader &reader)
{
    constexpr quint16 FilePass = 0x002F;
    constexpr quint16 EndOfFile = 0x000A;
    constexpr int RecordsChecked = 32;
    for (const QString &name : { u"Workbook"_s, u"Book"_s }) {
        if (!reader.hasStream(name))
            continue;
        const QByteArray stream = reader.stream(name);
        qsizetype at = 0;
        for (int i = 0; i < RecordsChecked && at + 4 <= stream.size(); ++i) {
            const auto type = quint16(quint8(stream[at]) | (quint8(stream[at + 1]) << 8));
            const auto length = quint16(quint8(stream[at + 2]) | (quint8(stream[at + 3]) << 8));
            if (type == FilePass)
                return true;
            if (type == EndOfFile)
                break;
            at += 4 + length;
        }
    }
    return false;
}

} // namespace

Error::Error(const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_detail(detail)
{ }

bool isCompoundFile(const QByteArray &data)
{
    static const QByteArray signature = QByteArray::fromHex("d0cf11e0a1b11ae1");
    return data.startsWith(signature);
}

bool isEncryptedPackage(const QByteArray &data)
{
    if (!isCompoundFile(data))
        return false;
    try {
        const CompoundFileReader reader(data);
        return reader.hasStream(EncryptionInfoStream) && reader.hasStream(EncryptedPackageStream);
    } catch (const Error &) {
        return false;
    }
}

bool isEncryptedLegacyWorkbook(const QByteArray &data)
{
    if (!isCompoundFile(data))
        return false;
    try {
        return hasFilePass(CompoundFileReader(data));
    } catch (const Error &) {
        return false;
    }
}

QByteArray decryptPackage(const QByteArray &compoundFile, const QString &password)
{
    if (!isCompoundFile(compoundFile))
        throw Unsupported(detail::notEncryptedText(), u"no compound-file signature"_s);
    const CompoundFileReader reader(compoundFile);
    if (!reader.hasStream(EncryptionInfoStream) || !reader.hasStream(EncryptedPackageStream)) {
        if (hasFilePass(reader))
            throw Unsupported(u"这个旧版 Excel 工作簿（xls）设有旧式密码保护，无法读取；"
                              "请在 Excel 中去掉密码或另存为 xlsx 后再用。"_s,
                u"BIFF FILEPASS record"_s);
        if (reader.hasStream(u"Workbook"_s) || reader.hasStream(u"Book"_s))
            throw Unsupported(u"这是旧版 Excel 工作簿（xls），不是加密的 Office 文件包。"_s,
                u"legacy workbook stream"_s);
        throw Unsupported(detail::notEncryptedText(), u"no EncryptionInfo/EncryptedPackage"_s);
    }
    const QByteArray info = reader.stream(EncryptionInfoStream);
    const QByteArray package = reader.stream(EncryptedPackageStream);

    detail::ByteReader version(info, EncryptionInfoStream);
    const quint16 major = version.u16();
    const quint16 minor = version.u16();
    const QStringList candidates { password.isEmpty() ? WriteProtectionPassword : password };
    try {
        if (major == 4 && minor == 4)
            return detail::agileDecrypt(info, package, candidates);
        if (minor == 2 && major >= 2 && major <= 4)
            return detail::standardDecrypt(info, package, candidates);
    } catch (const WrongPassword &e) {
        if (password.isEmpty())
            throw WrongPassword(detail::passwordNeededText(), e.detail());
        throw;
    }
    throw Unsupported(
        detail::unsupportedText(), u"EncryptionInfo version %1.%2"_s.arg(major).arg(minor));
}

QByteArray encryptPackage(const QByteArray &package, const QString &password)
{
    // Without a password the package gets the built-in one, so that it opens without asking.
    const detail::AgileOutput encrypted
        = detail::agileEncrypt(package, password.isEmpty() ? WriteProtectionPassword : password);
    CompoundFileWriter writer;
    addDataSpaces(writer);
    writer.addStream(EncryptionInfoStream, encrypted.encryptionInfo);
    writer.addStream(EncryptedPackageStream, encrypted.encryptedPackage);
    return writer.toByteArray();
}

} // namespace officecrypto
