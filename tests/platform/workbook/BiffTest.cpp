#include "OutsideReader.h"

#include "platform/officecrypto/CompoundFileWriter.h"
#include "workbook/Workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::StringLiterals;
using namespace workbook;

namespace {

QString biffFixture(const QString &name)
{
    return testsupport::workbookFixture(u"biff/"_s + name);
}

// Every cell of `sheet` against what xlrd read from the same file.
void expectSameCells(Worksheet sheet, const QJsonObject &outside, const QString &label)
{
    const QJsonObject cells = outside[u"cells"_s].toObject();
    int compared = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject expected = it.value().toObject();
        const QString type = expected[u"type"_s].toString();
        const CellValue got = sheet.cell(it.key());
        const std::string where
            = QString(label + u' ' + sheet.name() + u'!' + it.key()).toStdString();
        if (type == u"text"_s) {
            EXPECT_EQ(got.toString(), expected[u"value"_s].toString()) << where;
            if (!expected[u"value"_s].toString().isEmpty()) {
                EXPECT_EQ(got.type(), CellType::Text) << where;
            }
        } else if (type == u"number"_s) {
            EXPECT_EQ(got.type(), CellType::Number) << where;
            EXPECT_EQ(got.toDouble(), expected[u"value"_s].toDouble()) << where;
        } else if (type == u"datetime"_s) {
            EXPECT_EQ(got.type(), CellType::DateTime) << where;
            EXPECT_EQ(got.toDouble(), expected[u"value"_s].toDouble()) << where;
        } else if (type == u"boolean"_s) {
            EXPECT_EQ(got, CellValue::boolean(expected[u"value"_s].toBool())) << where;
        } else if (type == u"error"_s) {
            EXPECT_EQ(got, CellValue::error(expected[u"value"_s].toString())) << where;
        }
        ++compared;
    }
    // Nothing beyond what the outside reader sees (an empty text, as a formula
    // may give, counts as nothing on either side).
    int ours = 0;
    sheet.forEachCell([&](int, int, const CellValue &value) {
        if (!value.toString().isEmpty())
            ++ours;
    });
    int theirs = 0;
    for (const auto &v : cells)
        theirs
            += v.toObject()[u"value"_s].toString() != u""_s || v.toObject()[u"type"_s] != u"text"_s;
    EXPECT_EQ(ours, theirs) << label.toStdString() << ' ' << sheet.name().toStdString();
    EXPECT_GT(compared, 0);
}

} // namespace

TEST(Biff, ReadsWhatAnOutsideReaderReads)
{
    const struct
    {
        const char *file;
        const char *password; // nullptr: not encrypted
        QStringList sheets;
    } cases[] = {
        { "libreoffice_biff8.xls", nullptr, { u"数据 表"_s, u"第二页"_s } },
        { "libreoffice_rc4.xls", "密码abc", { u"数据 表"_s, u"第二页"_s } },
        { "xlwt_biff8.xls", nullptr, { u"汇总表"_s, u"Ünïcode 名"_s } },
        { "cryptoapi_rc4_128.xls", "密码abc", { u"汇总表"_s, u"Ünïcode 名"_s } },
        { "cryptoapi_rc4_40.xls", "密码abc", { u"汇总表"_s, u"Ünïcode 名"_s } },
        { "biff5_cp936.xls", nullptr, { u"数据表"_s, u"第二页"_s } },
        { "legacy.xls", nullptr, { u"上传"_s, u"第二页"_s } },
        { "legacy_formulas.xls", nullptr, {} },
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.file);
        const QString path
            = name.startsWith(u"legacy"_s) ? testsupport::workbookFixture(name) : biffFixture(name);
        const QString password = c.password ? QString::fromUtf8(c.password) : QString();
        QStringList arguments { u"xlrd"_s, path };
        if (c.password)
            arguments.append(password);
        const testsupport::ReaderResult outside = testsupport::runReader(arguments);
        ASSERT_EQ(outside.status, testsupport::ReaderResult::Ok) << outside.errors.toStdString();
        const QJsonArray sheets
            = QJsonDocument::fromJson(outside.output).object()[u"sheets"_s].toArray();

        for (const OpenMode mode : { OpenMode::ReadOnly, OpenMode::Edit }) {
            Workbook book = Workbook::open(path, password, mode);
            EXPECT_EQ(book.sourceFormat(), FileFormat::Biff) << c.file;
            EXPECT_EQ(book.wasEncrypted(), c.password != nullptr) << c.file;
            ASSERT_EQ(book.sheetCount(), sheets.size()) << c.file;
            for (int s = 0; s < sheets.size(); ++s) {
                const QJsonObject outsideSheet = sheets[s].toObject();
                EXPECT_EQ(book.sheet(s + 1).name(), outsideSheet[u"name"_s].toString()) << c.file;
                if (!c.sheets.isEmpty()) {
                    EXPECT_EQ(book.sheet(s + 1).name(), c.sheets[s]) << c.file;
                }
                expectSameCells(book.sheet(s + 1), outsideSheet, name);
            }
        }
    }
}

TEST(Biff, FormulaResultsDatesAndLongTexts)
{
    Workbook book = Workbook::open(biffFixture(u"libreoffice_biff8.xls"_s), {}, OpenMode::ReadOnly);
    Worksheet sheet = book.sheet(1);
    EXPECT_EQ(sheet.cell(u"E2"_s), CellValue::number(24)); // =B2*2
    EXPECT_EQ(sheet.cell(u"E3"_s), CellValue::text(u"苹果-12"_s)); // string result
    EXPECT_EQ(sheet.cell(u"E4"_s), CellValue::boolean(true));
    EXPECT_EQ(sheet.cell(u"E5"_s), CellValue::error(u"#DIV/0!"_s));
    EXPECT_EQ(sheet.cell(u"C2"_s).toString(), u"2023-01-05"_s);
    EXPECT_EQ(sheet.cell(u"D3"_s).toString(), u"2000-02-29 23:59:59"_s);
    EXPECT_EQ(sheet.cell(u"F3"_s).toString(), u"1E+20"_s);
    const QString longText = sheet.cell(u"A4"_s).toString();
    EXPECT_EQ(longText, QString(300, u'x') + QString(9700, u'长')); // across CONTINUE records
    EXPECT_EQ(book.sheet(2).cell(u"A1000"_s), CellValue::text(u"文本0999"_s));

    Workbook xlwt = Workbook::open(biffFixture(u"xlwt_biff8.xls"_s), {}, OpenMode::ReadOnly);
    EXPECT_EQ(xlwt.sheet(1).cell(u"B401"_s).toString(), QString(5000, u'é') + QString(5000, u'中'));
    EXPECT_EQ(xlwt.sheet(1).cell(u"C2"_s).toString(), u"2020-01-02"_s);

    Workbook biff5 = Workbook::open(biffFixture(u"biff5_cp936.xls"_s), {}, OpenMode::ReadOnly);
    EXPECT_EQ(biff5.sheet(1).cell(u"A2"_s), CellValue::text(u"苹果（红）"_s));
    EXPECT_EQ(biff5.sheet(1).cell(u"C3"_s).toString(), u"1999-12-31"_s);
    EXPECT_EQ(biff5.sheet(1).cell(u"A4"_s), CellValue::text(u"Total ok"_s));
}

TEST(Biff, EncryptedWorkbooksNeedTheirPassword)
{
    for (const QString &path : { biffFixture(u"libreoffice_rc4.xls"_s),
             biffFixture(u"cryptoapi_rc4_128.xls"_s), biffFixture(u"cryptoapi_rc4_40.xls"_s) }) {
        const struct
        {
            const char *password;
            const char *message;
        } refused[] = {
            { "", "请提供密码" },
            { "密码abd", "密码不正确" },
            { "密码ABC", "密码不正确" },
        };
        for (const auto &c : refused) {
            try {
                Workbook::open(path, QString::fromUtf8(c.password), OpenMode::ReadOnly);
                ADD_FAILURE() << c.password << " opened it";
            } catch (const WrongPassword &e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                    << e.message().toStdString();
            }
        }
        Workbook book = Workbook::open(path, u"密码abc"_s);
        const QString heading = path.contains(u"cryptoapi"_s) ? u"编号"_s : u"名称"_s;
        EXPECT_EQ(book.sheet(1).cell(u"A1"_s), CellValue::text(heading)) << path.toStdString();
        // Changing it would need the converter to decrypt: refused with the remedy.
        EXPECT_THROW(book.sheet(1).setCell(u"A1"_s, CellValue::number(1)), Unsupported);
    }
}

namespace {

QByteArray biffRecord(uint16_t type, const QByteArray &data)
{
    QByteArray out;
    out.append(char(type & 0xFF)).append(char(type >> 8));
    out.append(char(data.size() & 0xFF)).append(char(data.size() >> 8));
    return out + data;
}

QByteArray le16(uint16_t v)
{
    return QByteArray(1, char(v & 0xFF)) + char(v >> 8);
}

QByteArray le32(uint32_t v)
{
    return le16(uint16_t(v & 0xFFFF)) + le16(uint16_t(v >> 16));
}

QByteArray bof(uint16_t version, uint16_t kind)
{
    return biffRecord(0x0809, le16(version) + le16(kind) + le16(0) + le16(0));
}

// A BIFF8 workbook stream: globals (with `globalsExtra` before the sheet
// list) and one sheet "S" holding `sheetRecords`.
QByteArray biff8Stream(
    const QByteArray &globalsExtra, const QByteArray &sheetRecords, uint32_t sheetOffsetDelta = 0)
{
    const auto globals = [&](uint32_t offset) -> QByteArray {
        return bof(0x0600, 0x0005) + globalsExtra
            + biffRecord(0x0085, le32(offset) + le16(0) + QByteArray("\x01\x00S", 3))
            + biffRecord(0x000A, {});
    };
    const qsizetype size = globals(0).size();
    return globals(uint32_t(size) + sheetOffsetDelta) + bof(0x0600, 0x0010) + sheetRecords
        + biffRecord(0x000A, {});
}

QByteArray xls(const QByteArray &stream)
{
    officecrypto::CompoundFileWriter writer;
    writer.addStream(u"Workbook"_s, stream);
    return writer.toByteArray();
}

QByteArray number(uint16_t row, uint16_t column, double value)
{
    QByteArray bits(8, '\0');
    std::memcpy(bits.data(), &value, 8);
    return biffRecord(0x0203, le16(row) + le16(column) + le16(0) + bits);
}

} // namespace

TEST(Biff, DamagedOrHostileStreamsAreRefusedOrReadSafely)
{
    enum class Outcome { Refused, Unsupported, Password, Reads };
    const QByteArray sst
        = biffRecord(0x00FC, le32(1) + le32(1) + le16(5) + QByteArray("\x00", 1) + "ab");
    const QByteArray cell = biffRecord(0x00FD, le16(0) + le16(0) + le16(0) + le32(0));
    const struct
    {
        const char *label;
        QByteArray content;
        Outcome outcome;
        const char *a1; // A1 of sheet 1 when read
    } cases[] = {
        { "good", xls(biff8Stream({}, number(0, 0, 1.5))), Outcome::Reads, "1.5" },
        { "shared string cut short", xls(biff8Stream(sst, cell)), Outcome::Refused, nullptr },
        { "shared string continued",
            xls(biff8Stream(
                biffRecord(0x00FC, le32(1) + le32(1) + le16(3) + QByteArray("\x00", 1) + "a")
                    + biffRecord(0x003C, QByteArray("\x01", 1) + QByteArray("b\0c\0", 4)),
                cell)),
            Outcome::Reads, "abc" }, // the second part in wide characters
        { "sheet offset nowhere", xls(biff8Stream({}, {}, 3)), Outcome::Refused, nullptr },
        { "no sheets", xls(bof(0x0600, 0x0005) + biffRecord(0x000A, {})), Outcome::Refused,
            nullptr },
        { "BIFF4", xls(biffRecord(0x0409, le16(0) + le16(0x10))), Outcome::Refused, nullptr },
        { "BIFF3 in a BOF of today", xls(bof(0x0300, 0x0005)), Outcome::Unsupported, nullptr },
        { "XOR obfuscation",
            xls(biff8Stream(biffRecord(0x002F, le16(0) + le16(0x1234) + le16(0x5678)), {})),
            Outcome::Unsupported, nullptr },
        { "RC4 with a wrong password",
            xls(biff8Stream(
                biffRecord(0x002F, le16(1) + le16(1) + le16(1) + QByteArray(48, 'x')), {})),
            Outcome::Password, nullptr },
        { "column beyond IV", xls(biff8Stream({}, number(0, 0, 2) + number(65535, 300, 3))),
            Outcome::Reads, "2" },
        { "cut-off last record", xls(biff8Stream({}, number(0, 0, 4) + number(0, 1, 5)).chopped(6)),
            Outcome::Reads, "4" },
        { "string index beyond the table", xls(biff8Stream({}, cell + number(0, 1, 1))),
            Outcome::Reads, "" },
        { "no workbook stream",
            [] {
                officecrypto::CompoundFileWriter w;
                w.addStream(u"Other"_s, QByteArray(100, 'x'));
                return w.toByteArray();
            }(),
            Outcome::Refused, nullptr },
    };
    for (const auto &c : cases) {
        try {
            Workbook book = Workbook::fromData(c.content, {}, OpenMode::ReadOnly, u"坏.xls"_s);
            EXPECT_EQ(c.outcome, Outcome::Reads) << c.label;
            if (c.a1) {
                EXPECT_EQ(book.sheet(1).cell(u"A1"_s).toString(), QString::fromUtf8(c.a1))
                    << c.label;
            }
        } catch (const WrongPassword &e) {
            EXPECT_EQ(c.outcome, Outcome::Password) << c.label << ' ' << e.message().toStdString();
        } catch (const Unsupported &e) {
            EXPECT_EQ(c.outcome, Outcome::Unsupported)
                << c.label << ' ' << e.message().toStdString();
        } catch (const FormatError &e) {
            EXPECT_EQ(c.outcome, Outcome::Refused) << c.label << ' ' << e.detail().toStdString();
            EXPECT_TRUE(e.message().contains(u"坏.xls"_s)) << c.label;
        }
    }
}
