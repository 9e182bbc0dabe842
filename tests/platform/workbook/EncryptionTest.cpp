#include "OutsideReader.h"

#include "platform/officecrypto/CompoundFileReader.h"
#include "platform/officecrypto/CompoundFileWriter.h"
#include "workbook/Workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

const QString kPassword = u"填表2026"_s;

} // namespace

TEST(Encryption, OpensPackagesEncryptedByOtherImplementations)
{
    // officecrypto-tool (npm) output, and the built-in write-protection password.
    Workbook agile = Workbook::open(
        testsupport::officeCryptoFixture(u"agile-officecrypto-tool.xlsx"_s), kPassword);
    EXPECT_TRUE(agile.wasEncrypted());
    EXPECT_EQ(agile.sheet(1).cell(u"A2"_s), CellValue::text(u"甲"_s));
    EXPECT_EQ(agile.sheet(1).cell(u"B2"_s), CellValue::number(12.5));
    Workbook velvet = Workbook::open(testsupport::officeCryptoFixture(u"agile-velvet.xlsx"_s));
    EXPECT_EQ(velvet.sheet(1).cell(u"A2"_s), CellValue::text(u"甲"_s));
    Workbook standard = Workbook::open(
        testsupport::officeCryptoFixture(u"standard-libreoffice.xlsx"_s), kPassword);
    EXPECT_EQ(standard.sheet(1).cell(u"A2"_s), CellValue::text(u"甲"_s));
}

TEST(Encryption, WrongPasswordAndTamperingAreDistinctErrors)
{
    Workbook book = Workbook::create();
    book.sheet(1).setCell(u"B2"_s, CellValue::text(u"机密"_s));
    const QByteArray encrypted = book.saveToData(kPassword);
    EXPECT_EQ(Workbook::fromData(encrypted, kPassword).sheet(1).cell(u"B2"_s),
        CellValue::text(u"机密"_s));
    EXPECT_THROW(Workbook::fromData(encrypted, u"错误"_s), WrongPassword);
    EXPECT_THROW(Workbook::fromData(encrypted), WrongPassword);

    officecrypto::CompoundFileReader reader(encrypted);
    officecrypto::CompoundFileWriter writer;
    for (const QString &stream : reader.streamPaths()) {
        QByteArray data = reader.stream(stream);
        if (stream == u"EncryptedPackage"_s)
            data[data.size() / 2] = char(data[data.size() / 2] ^ 0x01);
        writer.addStream(stream, data);
    }
    EXPECT_THROW(Workbook::fromData(writer.toByteArray(), kPassword), TamperedFile);
}
