#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/CompoundFileWriter.h"
#include "platform/officecrypto/OfficeCrypto.h"

#include "Peer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace officecrypto;
using testsupport::officeCryptoFixture;
using testsupport::readFile;

namespace {

const QString FixturePassword = u"填表2026"_s;

// The cells every fixture workbook holds, as peer.py prints them.
const QByteArray FixtureCells = "名称\t数量\n甲\t12.5\n乙\t3.0\n";

QByteArray plainPackage()
{
    return readFile(officeCryptoFixture(u"plain.xlsx"_s));
}

// A zip package ends with its end-of-central-directory record, which points at the
// central directory; a wrong key or a wrong length breaks both.
void expectWholeZip(const QByteArray &package)
{
    ASSERT_GT(package.size(), 22);
    EXPECT_TRUE(package.startsWith("PK\x03\x04"));
    const qsizetype end = package.size() - 22;
    ASSERT_EQ(package.mid(end, 4), QByteArray("PK\x05\x06"));
    const quint32 centralOffset = quint8(package[end + 16]) | (quint8(package[end + 17]) << 8)
        | (quint8(package[end + 18]) << 16) | (quint32(quint8(package[end + 19])) << 24);
    ASSERT_LT(qsizetype(centralOffset), end);
    EXPECT_EQ(package.mid(centralOffset, 4), QByteArray("PK\x01\x02"));
    EXPECT_TRUE(package.contains("xl/workbook.xml"));
}

// Rebuilds a compound file with one stream changed.
QByteArray withStream(
    const QByteArray &file, const QString &name, const std::function<void(QByteArray &)> &change)
{
    const CompoundFileReader reader(file);
    CompoundFileWriter writer;
    for (const QString &path : reader.streamPaths()) {
        QByteArray data = reader.stream(path);
        if (path == name)
            change(data);
        writer.addStream(path, data);
    }
    return writer.toByteArray();
}

TEST(PackageEncryption, FilesOtherImplementationsEncryptedOpen)
{
    const struct
    {
        const char *file;
        QString password;
    } cases[] = {
        { "standard-libreoffice.xlsx", FixturePassword }, // AES-128 ECB, SHA-1
        { "agile-officecrypto-tool.xlsx", FixturePassword }, // AES-256 CBC, SHA-512, HMAC
        { "agile-velvet.xlsx", QString() }, // opens without asking
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray file = readFile(officeCryptoFixture(QString::fromLatin1(c.file)));
        EXPECT_TRUE(isCompoundFile(file));
        EXPECT_TRUE(isEncryptedPackage(file));
        const QByteArray package = decryptPackage(file, c.password);
        expectWholeZip(package);
        if (QByteArrayView(c.file).startsWith("agile")) {
            EXPECT_EQ(package, plainPackage()) << "officecrypto-tool encrypted plain.xlsx";
        }
    }
}

TEST(PackageEncryption, DecryptedStandardFixtureShowsItsCellsToAnotherReader)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"decrypted.xlsx"_s);
    testsupport::writeFile(path,
        decryptPackage(
            readFile(officeCryptoFixture(u"standard-libreoffice.xlsx"_s)), FixturePassword));
    const auto peer = testsupport::runPeer({ u"xlsx-read"_s, path });
    if (peer.status == testsupport::PeerResult::Missing)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    ASSERT_EQ(peer.status, testsupport::PeerResult::Ok) << peer.errors.toStdString();
    EXPECT_EQ(peer.output, FixtureCells);
}

TEST(PackageEncryption, WrongPasswordIsRefusedAsSuch)
{
    const QByteArray ours = encryptPackage(plainPackage(), u"right"_s);
    const struct
    {
        const char *label;
        QByteArray file;
        QString password;
    } cases[] = {
        { "standard", readFile(officeCryptoFixture(u"standard-libreoffice.xlsx"_s)),
            u"填表2025"_s },
        { "agile", readFile(officeCryptoFixture(u"agile-officecrypto-tool.xlsx"_s)), u"x"_s },
        { "ours", ours, u"Right"_s },
        { "ours, no password given", ours, QString() },
    };
    for (const auto &c : cases) {
        try {
            decryptPackage(c.file, c.password);
            ADD_FAILURE() << c.label << ": opened with a wrong password";
        } catch (const WrongPassword &e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.label;
            if (c.password.isEmpty()) {
                EXPECT_TRUE(e.message().contains(u"请输入密码"_s)) << c.label;
            }
        }
    }
}

TEST(PackageEncryption, OurPackagesRoundTripWithFreshSaltsAndTheBuiltInPassword)
{
    const QByteArray plain = plainPackage();
    const QByteArray first = encryptPackage(plain, u"密码 with spaces"_s);
    const QByteArray second = encryptPackage(plain, u"密码 with spaces"_s);
    EXPECT_NE(first, second) << "salts and keys must be random";
    EXPECT_TRUE(isEncryptedPackage(first));
    EXPECT_EQ(decryptPackage(first, u"密码 with spaces"_s), plain);
    EXPECT_EQ(decryptPackage(second, u"密码 with spaces"_s), plain);

    // Some writers pad EncryptionInfo after its XML.
    const QByteArray padded = withStream(
        first, u"EncryptionInfo"_s, [](QByteArray &d) { d.append(QByteArray(100, '\0')); });
    EXPECT_EQ(decryptPackage(padded, u"密码 with spaces"_s), plain);

    // Sizes around the 4096-byte segment and the 16-byte block.
    for (qsizetype size : { qsizetype(0), qsizetype(1), qsizetype(4095), qsizetype(4096),
             qsizetype(4097), qsizetype(70001) }) {
        const QByteArray data = QByteArray(size, 'z') + QByteArray::number(size).left(size ? 1 : 0);
        EXPECT_EQ(decryptPackage(encryptPackage(data, u"p"_s), u"p"_s), data) << size;
    }

    // Saved without a password: the built-in write-protection password, opened without asking.
    const QByteArray velvet = encryptPackage(plain, QString());
    EXPECT_EQ(decryptPackage(velvet, QString()), plain);
    EXPECT_EQ(decryptPackage(velvet, u"VelvetSweatshop"_s), plain);
}

TEST(PackageEncryption, TamperedPackagesFailTheIntegrityCheck)
{
    const QByteArray file = encryptPackage(plainPackage(), u"pw"_s);
    const struct
    {
        const char *label;
        QString stream;
        std::function<void(QByteArray &)> change;
    } cases[] = {
        { "flipped byte in the encrypted data", u"EncryptedPackage"_s,
            [](QByteArray &d) { d[d.size() / 2] = char(d[d.size() / 2] ^ 0x01); } },
        { "flipped byte in the last block", u"EncryptedPackage"_s,
            [](QByteArray &d) { d[d.size() - 1] = char(d[d.size() - 1] ^ 0x80); } },
        { "changed size field", u"EncryptedPackage"_s,
            [](QByteArray &d) { d[0] = char(d[0] - 1); } },
        { "cut short", u"EncryptedPackage"_s, [](QByteArray &d) { d.chop(16); } },
        { "appended block", u"EncryptedPackage"_s,
            [](QByteArray &d) { d.append(QByteArray(16, 'a')); } },
        { "replaced HMAC value", u"EncryptionInfo"_s,
            [](QByteArray &d) {
                const qsizetype at = d.indexOf("encryptedHmacValue=\"") + 20;
                d[at] = d[at] == 'A' ? 'B' : 'A';
            } },
    };
    for (const auto &c : cases) {
        const QByteArray tampered = withStream(file, c.stream, c.change);
        EXPECT_THROW(decryptPackage(tampered, u"pw"_s), IntegrityError) << c.label;
    }
    // The untouched file still opens, so the rebuilding above is not what fails.
    EXPECT_EQ(decryptPackage(withStream(file, u"EncryptedPackage"_s, [](QByteArray &) {}), u"pw"_s),
        plainPackage());
}

TEST(PackageEncryption, OtherFilesAreNotEncryptedPackages)
{
    CompoundFileWriter legacy;
    legacy.addStream(u"Workbook"_s, QByteArray(600, 'b'));
    CompoundFileWriter other;
    other.addStream(u"WordDocument"_s, QByteArray(100, 'w'));
    const QByteArray agile = encryptPackage("PK", u"p"_s);
    auto withVersion = [&](quint8 major, quint8 minor) {
        return withStream(agile, u"EncryptionInfo"_s, [&](QByteArray &d) {
            d[0] = char(major);
            d[2] = char(minor);
        });
    };
    const QByteArray rc4Legacy = readFile(officeCryptoFixture(u"legacy-rc4-libreoffice.xls"_s));
    const QByteArray standard = readFile(officeCryptoFixture(u"standard-libreoffice.xlsx"_s));
    auto withStandardFlags = [&](quint32 flags) {
        return withStream(standard, u"EncryptionInfo"_s, [&](QByteArray &d) {
            for (int i = 0; i < 4; ++i)
                d[4 + i] = char((flags >> (8 * i)) & 0xff);
        });
    };
    const struct
    {
        const char *label;
        QByteArray file;
        bool compound;
    } cases[] = {
        { "plain zip package", plainPackage(), false },
        { "empty", QByteArray(), false },
        { "legacy workbook", legacy.toByteArray(), true },
        { "legacy workbook with its own RC4 encryption", rc4Legacy, true },
        { "other compound file", other.toByteArray(), true },
        { "extensible encryption 4.3", withVersion(4, 3), true },
        { "unknown version 5.5", withVersion(5, 5), true },
        { "standard header without AES (RC4)", withStandardFlags(0x04), true },
        { "externally encrypted", withStandardFlags(0x34), true },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isCompoundFile(c.file), c.compound) << c.label;
        EXPECT_THROW(decryptPackage(c.file, u"p"_s), Unsupported) << c.label;
    }
    EXPECT_FALSE(isEncryptedPackage(legacy.toByteArray()));

    // A legacy workbook's own encryption is named as such, so the user knows what to do.
    EXPECT_TRUE(isEncryptedLegacyWorkbook(rc4Legacy));
    EXPECT_FALSE(isEncryptedPackage(rc4Legacy));
    for (const QByteArray &notEncrypted : { legacy.toByteArray(), plainPackage(), standard })
        EXPECT_FALSE(isEncryptedLegacyWorkbook(notEncrypted));
    try {
        decryptPackage(rc4Legacy, FixturePassword);
    } catch (const Unsupported &e) {
        EXPECT_TRUE(e.message().contains(u"密码"_s)) << e.message().toStdString();
    }
}

TEST(PackageEncryption, OurFilesOpenInOtherImplementations)
{
    // The long settings-workbook password: 232 printable ASCII characters, quotes included.
    QString password;
    for (int i = 0; i < 232; ++i)
        password.append(QChar(char16_t(33 + (i * 37) % 94)));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ours.xlsx"_s);
    testsupport::writeFile(path, encryptPackage(plainPackage(), password));

    // msoffcrypto-tool checks the password verifier and the data-integrity HMAC.
    const QString decrypted = dir.filePath(u"decrypted.xlsx"_s);
    const auto mso = testsupport::runPeer({ u"mso-decrypt"_s, path, password, decrypted });
    if (mso.status != testsupport::PeerResult::Missing) {
        ASSERT_EQ(mso.status, testsupport::PeerResult::Ok) << mso.errors.toStdString();
        EXPECT_EQ(readFile(decrypted), plainPackage());
        EXPECT_EQ(testsupport::runPeer({ u"mso-decrypt"_s, path, u"wrong"_s, decrypted }).status,
            testsupport::PeerResult::Refused);
    }

    // LibreOffice opens the workbook with the password and sees its cells.
    const auto office = testsupport::runPeer({ u"lo-read"_s, path, password });
    if (office.status == testsupport::PeerResult::Missing)
        GTEST_SKIP() << "LibreOffice with python3-uno is not installed";
    ASSERT_EQ(office.status, testsupport::PeerResult::Ok) << office.errors.toStdString();
    EXPECT_EQ(office.output, FixtureCells);
    EXPECT_EQ(testsupport::runPeer({ u"lo-read"_s, path, u"wrong"_s }).status,
        testsupport::PeerResult::Refused);
}

} // namespace
