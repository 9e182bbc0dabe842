#include "data/Upload.h"
#include "core/SystemText.h"
#include "data/CleanupScript.h"
#include "platform/sql/Cancellation.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using testsupport::RecordingPrompter;

// A cell of a workbook written by openpyxl: text, number, date or empty.
struct Cell
{
    enum Kind { Empty, Text, Number, Date } kind = Empty;
    QString text;
    double number = 0;

    Cell() = default;
    Cell(const char16_t *value)
        : kind(Text)
        , text(QString::fromUtf16(value))
    { }
    Cell(const QString &value)
        : kind(Text)
        , text(value)
    { }
    Cell(double value)
        : kind(Number)
        , number(value)
    { }
    static Cell date(const QString &iso)
    {
        Cell cell;
        cell.kind = Date;
        cell.text = iso;
        return cell;
    }
};
using Rows = QList<QList<Cell>>;

const QStringList kCaptions { u"入职日期"_s, u"姓名"_s, u"部门"_s, u"性别"_s, u"年龄"_s, u"学历"_s,
    u"工资"_s };

QList<Cell> captionsRow(const QStringList &captions)
{
    QList<Cell> row;
    for (const QString &caption : captions)
        row << Cell(caption);
    return row;
}

QList<Cell> employee(
    const QString &date, const QString &name, const QString &department = u"销售部"_s)
{
    return { Cell::date(date), Cell(name), Cell(department), Cell(u"女"), Cell(u"30"),
        Cell(u"本科"), Cell(u"5000") };
}

// Writes `sheets` (title, rows) with openpyxl into `path`.
void writeWorkbook(const QString &path, const QList<std::pair<QString, Rows>> &sheets)
{
    QJsonArray spec;
    for (const auto &[title, rows] : sheets) {
        QJsonArray jsonRows;
        for (const QList<Cell> &row : rows) {
            QJsonArray cells;
            for (const Cell &cell : row) {
                switch (cell.kind) {
                case Cell::Empty:
                    cells.append(QJsonValue());
                    break;
                case Cell::Text:
                    cells.append(cell.text);
                    break;
                case Cell::Number:
                    cells.append(cell.number);
                    break;
                case Cell::Date:
                    cells.append(QJsonObject { { u"date"_s, cell.text } });
                    break;
                }
            }
            jsonRows.append(cells);
        }
        spec.append(QJsonObject { { u"title"_s, title }, { u"rows"_s, jsonRows } });
    }
    QFile file(path + u".json"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(spec).toJson());
    file.close();
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(u"/usr/bin/python3"_s,
        { QStringLiteral(DATA_TEST_DIR "/write-upload-workbook.py"), file.fileName(), path });
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAll().toStdString();
}

// The marked copy as openpyxl reads it: "sheets", "values" and "marks" (cell →
// fill, comment, author) of its first sheet.
QJsonObject readMarkedCopy(const QString &path)
{
    QProcess reader;
    reader.start(
        u"/usr/bin/python3"_s, { QStringLiteral(DATA_TEST_DIR "/read-marked-copy.py"), path });
    EXPECT_TRUE(reader.waitForFinished(60000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

QJsonObject mark(const QString &comment)
{
    return { { u"fill"_s, u"FF0000"_s }, { u"comment"_s, comment }, { u"author"_s, u"填表"_s } };
}

// Everything an upload may change: the column names, every row, 查询字段.
struct Snapshot
{
    QStringList columns;
    QList<QVariantList> rows;
    QVariant fields;
    bool operator==(const Snapshot &) const = default;
};

class UploadTest : public testing::TestWithParam<sql::Backend>
{
protected:
    void SetUp() override
    {
        QString reason;
        m_demo = testsupport::DemoStore::create(GetParam(), &reason);
        if (!m_demo)
            GTEST_SKIP() << reason.toStdString();
        store().user.personName = u"测试员"_s;
        m_workbook = m_folder.filePath(u"上传.xlsx"_s);
    }

    core::Store &store() { return m_demo->store; }

    Snapshot snapshot(const QString &table = u"table1"_s)
    {
        Snapshot shot;
        shot.columns = m_demo->check().columnNames(table).value();
        shot.rows = m_demo->check().query(u"select * from "_s + table + u" order by 序号"_s)->rows;
        shot.fields
            = m_demo->scalar(u"select 查询字段 from datatable where 数据表文件名=?"_s, { table });
        return shot;
    }

    data::UploadResult upload(const Rows &rows, const QString &mode = u"替换"_s,
        const QString &table = u"table1"_s, const QString &number = u"1"_s)
    {
        writeWorkbook(m_workbook, { { u"Sheet1"_s, rows } });
        return uploadFile(m_workbook, mode, table, number);
    }

    data::UploadResult uploadFile(const QString &path, const QString &mode = u"替换"_s,
        const QString &table = u"table1"_s, const QString &number = u"1"_s)
    {
        data::UploadOptions options;
        options.mode = mode;
        options.workbookPath = path;
        return data::Upload(store(), m_prompter, m_folder.path())
            .run({ table, number, {} }, options);
    }

    // The texts of one column of table1, by 序号.
    QStringList column(const QString &name, const QString &table = u"table1"_s)
    {
        QStringList values;
        const sql::Result<sql::RowSet> rows = m_demo->check().query(
            u"select "_s + name + u" from "_s + table + u" order by 序号"_s);
        EXPECT_TRUE(rows.ok()) << rows.error().message.toStdString();
        if (rows)
            for (const QVariantList &row : rows->rows)
                values << row.value(0).toString();
        return values;
    }

    std::unique_ptr<testsupport::DemoStore> m_demo;
    RecordingPrompter m_prompter;
    QTemporaryDir m_folder;
    QString m_workbook;
};

TEST_P(UploadTest, ReplaceKeepsAuditedRowsAndStoresCellsAsTyped)
{
    m_demo->exec(u"update table1 set 审核状态='已审核' where 序号 in (1,2)"_s);
    const QString id = u"110101199001011234"_s;
    Rows rows { captionsRow(kCaptions), employee(u"2024-01-05"_s, u"周一"_s),
        { Cell(u"2023/1/6"), Cell(u"吴二"), Cell(u"007"), Cell(id), Cell(31.5),
            Cell(u"2024年1月5日"), Cell(u"O'Brien") } };
    const data::UploadResult result = upload(rows);
    ASSERT_EQ(result.outcome, data::UploadOutcome::Committed) << result.message.toStdString();
    EXPECT_EQ(result.uploaded, 2);
    EXPECT_EQ(m_prompter.last().text,
        core::text(core::TextKey::UploadSucceeded) + u"\n本次上传了2行数据。"_s);

    EXPECT_EQ(column(u"序号"_s).size(), 4); // two audited rows kept, 28 unaudited deleted
    EXPECT_EQ(column(u"姓名"_s).mid(2), (QStringList { u"周一"_s, u"吴二"_s }));
    EXPECT_EQ(column(u"入职日期"_s).mid(2), (QStringList { u"2024-01-05"_s, u"2023-01-06"_s }));
    EXPECT_EQ(column(u"部门"_s).last(), u"007"_s);
    EXPECT_EQ(column(u"性别"_s).last(), id);
    EXPECT_EQ(column(u"年龄"_s).last(), u"31.5"_s);
    EXPECT_EQ(column(u"学历"_s).last(), u"2024年1月5日"_s);
    EXPECT_EQ(column(u"工资"_s).last(), u"O'Brien"_s);
    EXPECT_EQ(column(u"上传人"_s).last(), u"测试员"_s);
    EXPECT_EQ(m_demo->scalar(u"select count(*) from table1 where 审核状态 is null"_s).toInt(), 2);
    EXPECT_EQ(m_demo->scalar(u"select 查询字段 from datatable where 序号=1"_s).toString(),
        u"序号,"_s + kCaptions.join(u','));
}

TEST_P(UploadTest, AppendKeepsEveryRow)
{
    const data::UploadResult result
        = upload({ captionsRow(kCaptions), employee(u"2024-02-01"_s, u"郑三"_s) }, u"增加"_s);
    ASSERT_EQ(result.outcome, data::UploadOutcome::Committed) << result.message.toStdString();
    EXPECT_EQ(column(u"姓名"_s).size(), 31);
    // Any mode text other than 替换 appends.
    ASSERT_EQ(
        upload({ captionsRow(kCaptions), employee(u"2024-02-01"_s, u"郑四"_s) }, u"随便"_s).outcome,
        data::UploadOutcome::Committed);
    EXPECT_EQ(column(u"姓名"_s).size(), 32);
}

TEST_P(UploadTest, SwappedCaptionsMoveToTheirNewColumns)
{
    QStringList swapped = kCaptions;
    swapped.swapItemsAt(1, 2); // 部门 before 姓名
    swapped[6] = u"月薪"_s;
    const data::UploadResult result
        = upload({ captionsRow(swapped), employee(u"2024-03-01"_s, u"研发部"_s, u"王五"_s) });
    ASSERT_EQ(result.outcome, data::UploadOutcome::Committed) << result.message.toStdString();
    const QStringList columns = m_demo->check().columnNames(u"table1"_s).value();
    EXPECT_EQ(columns.mid(1, 8).join(u','), u"入职日期,部门,姓名,性别,年龄,学历,月薪,字段8"_s);
    EXPECT_EQ(column(u"姓名"_s), QStringList { u"王五"_s });
    EXPECT_EQ(column(u"部门"_s), QStringList { u"研发部"_s });
    EXPECT_EQ(m_demo->scalar(u"select 查询字段 from datatable where 序号=1"_s).toString(),
        u"序号,"_s + swapped.join(u','));
}

// Each fault leaves table1 exactly as it was: names, rows and 查询字段; the
// sheets also rename columns and 替换 would delete rows, so a partial write shows.
struct Fault
{
    const char *name;
    QStringList captions;
    QList<Cell> lastRow;
    QString uploadCode; // stored form
    QString expected; // part of the message
};

TEST_P(UploadTest, AFaultLeavesTheTableAsItWas)
{
    QStringList renamed = kCaptions;
    renamed[1] = u"员工姓名"_s;
    QStringList special = renamed;
    special[3] = u"性别(男/女)"_s;
    QStringList gap = renamed;
    gap[3] = QString();
    QStringList duplicate = renamed;
    duplicate[4] = u"员工姓名"_s;
    QStringList audit = renamed;
    audit[5] = u"审核人"_s;
    QStringList defaultName = renamed;
    defaultName[5] = u"字段说明"_s;
    const QList<Cell> good = employee(u"2024-05-01"_s, u"钱六"_s);
    QList<Cell> badDate = good;
    badDate[0] = Cell(u"不是日期");
    QList<Cell> longCell = good;
    longCell[2] = Cell(QString(51, u'长'));
    QList<Fault> faults {
        { "BadDateInLastRow", renamed, badDate, {}, u"第3行第1列数据(不是日期)"_s },
        { "CellLongerThanItsColumn", renamed, longCell, {}, u"第3行第3列"_s },
        { "FailingUploadScript", renamed, good,
            u"Set c = CreateObject(\"ADODB.Connection\")\r\nc.Open \"\"\r\n"
            u"c.Execute \"delete from table1\"\r\nErr.Raise 5"_s,
            u"上传时整理数据代码出错"_s },
        { "SpecialCharacter", special, good, {}, u"特殊字符("_s },
        { "CaptionGap", gap, good, {}, u"第4列的列标题是空的"_s },
        { "DuplicateCaption", duplicate, good, {}, u"列标题有重复"_s },
        { "AuditColumnCaption", audit, good, {}, u"系统保留的字段名"_s },
        { "CaptionStartingWith字段", defaultName, good, {}, u"以“字段”开头"_s },
    };
    QStringList longCaption = renamed;
    longCaption[6] = QString(22, u'薪'); // 66 bytes: PostgreSQL would cut it to 21 characters
    if (GetParam() == sql::Backend::Postgresql)
        faults.append(
            { "CaptionLongerThanAName", longCaption, good, {}, u"不能作为数据库的字段名"_s });
    m_demo->exec(u"update table1 set 审核状态='已审核' where 序号=3"_s);
    for (const Fault &fault : faults) {
        SCOPED_TRACE(fault.name);
        m_demo->exec(
            u"update datatable set 上传时整理数据代码=? where 序号=1"_s, { fault.uploadCode });
        const Snapshot before = snapshot();
        m_prompter.clear();
        const data::UploadResult result = upload(
            { captionsRow(fault.captions), employee(u"2024-04-01"_s, u"孙七"_s), fault.lastRow });
        EXPECT_FALSE(result.committed());
        const bool named = std::any_of(m_prompter.messages().cbegin(), m_prompter.messages().cend(),
            [&](const auto &m) { return m.text.contains(fault.expected); });
        EXPECT_TRUE(named) << result.message.toStdString();
        EXPECT_TRUE(snapshot() == before);
    }
}

TEST_P(UploadTest, RowsBeyondTheCapAreNamedInTheSuccessText)
{
    m_demo->exec(u"update datatable set 一次上传最大行数=3 where 序号=1"_s);
    Rows rows { captionsRow(kCaptions) };
    for (int i = 0; i < 5; ++i)
        rows << employee(u"2024-06-0%1"_s.arg(i + 1), u"员工%1"_s.arg(i));
    const data::UploadResult result = upload(rows);
    ASSERT_EQ(result.outcome, data::UploadOutcome::Committed) << result.message.toStdString();
    EXPECT_EQ(column(u"姓名"_s), (QStringList { u"员工0"_s, u"员工1"_s, u"员工2"_s }));
    EXPECT_EQ(result.firstRowBeyondCap, 5);
    EXPECT_TRUE(m_prompter.last().text.contains(u"第5行起的数据没有上传"_s))
        << m_prompter.last().text.toStdString();
}

TEST_P(UploadTest, CaptionsOnlyStoreNamesAndDeleteNothing)
{
    QStringList captions = kCaptions;
    captions[1] = u"员工姓名"_s;
    const data::UploadResult result = upload({ captionsRow(captions) });
    ASSERT_EQ(result.outcome, data::UploadOutcome::NoData) << result.message.toStdString();
    EXPECT_EQ(m_prompter.last().text, core::text(core::TextKey::UploadNoData));
    EXPECT_EQ(column(u"员工姓名"_s).size(), 30);
    EXPECT_EQ(m_demo->scalar(u"select 查询字段 from datatable where 序号=1"_s).toString(),
        u"序号,"_s + captions.join(u','));
}

TEST_P(UploadTest, NumberColumnsAndEveryBadCellIsCollected)
{
    // table2: 月份, 销量, 单价 …; grid letters C and D are sheet columns B and C.
    m_demo->exec(u"update datatable set 设置数值格式的列='C,D',上传工作表序号=1 where 序号=2"_s);
    const QStringList captions { u"月份"_s, u"销量"_s, u"单价"_s };
    const data::UploadResult good
        = upload({ captionsRow(captions), { Cell(u"2026-01"), Cell(), Cell(12.5) },
                     { Cell(u"2026-02"), Cell(u" 300 "), Cell(u"1e3") } },
            u"替换"_s, u"table2"_s, u"2"_s);
    ASSERT_EQ(good.outcome, data::UploadOutcome::Committed) << good.message.toStdString();
    EXPECT_EQ(column(u"销量"_s, u"table2"_s), (QStringList { u"0"_s, u"300"_s }));
    EXPECT_EQ(column(u"单价"_s, u"table2"_s), (QStringList { u"12.5"_s, u"1e3"_s }));

    const Snapshot before = snapshot(u"table2"_s);
    m_prompter.clear();
    m_prompter.queueAnswers({ true });
    const data::UploadResult bad = upload(
        { captionsRow(captions), { Cell(u"2026-03"), Cell(u"abc"), Cell(1) },
            { Cell(u"2026-04"), Cell(2), Cell(u"x") }, { Cell(u"2026-05"), Cell(u"y"), Cell(3) } },
        u"替换"_s, u"table2"_s, u"2"_s);
    ASSERT_EQ(bad.outcome, data::UploadOutcome::BadCells);
    EXPECT_EQ(bad.badCellCount, 3);
    EXPECT_EQ(m_prompter.messages().first().kind, RecordingPrompter::Kind::Plain);
    EXPECT_EQ(m_prompter.messages().first().text,
        u"第2行第2列数据(abc),和此列设置的数值格式不一致，请检查后再上传！"_s);
    EXPECT_TRUE(snapshot(u"table2"_s) == before);
    // The copy is the clerk's workbook with every bad cell marked; the file itself is untouched.
    ASSERT_FALSE(bad.markedCopyPath.isEmpty());
    const QFileInfo copy(bad.markedCopyPath);
    EXPECT_EQ(copy.absolutePath(), QDir(m_folder.path()).filePath(u"报表输出"_s));
    EXPECT_TRUE(copy.fileName().startsWith(u"上传-错误标注-"_s)) << copy.fileName().toStdString();
    EXPECT_EQ(copy.suffix(), u"xlsx"_s);
    const QJsonObject read = readMarkedCopy(bad.markedCopyPath);
    EXPECT_EQ(read[u"sheets"_s].toArray(), QJsonArray { u"Sheet1"_s });
    const QJsonObject expected {
        { u"B2"_s, mark(u"第2行第2列数据(abc),和此列设置的数值格式不一致，请检查后再上传！"_s) },
        { u"C3"_s, mark(u"第3行第3列数据(x),和此列设置的数值格式不一致，请检查后再上传！"_s) },
        { u"B4"_s, mark(u"第4行第2列数据(y),和此列设置的数值格式不一致，请检查后再上传！"_s) },
    };
    EXPECT_EQ(read[u"marks"_s].toObject(), expected)
        << QJsonDocument(read[u"marks"_s].toObject()).toJson().toStdString();
    EXPECT_EQ(read[u"values"_s].toObject()[u"B2"_s].toString(), u"abc"_s);
    EXPECT_EQ(read[u"values"_s].toObject()[u"A3"_s].toString(), u"2026-04"_s);
}

// A refused caption: its cell is the one marked, and nothing else.
TEST_P(UploadTest, ARefusedCaptionIsMarkedInTheCopy)
{
    struct Case
    {
        const char *name;
        int column; // 1-based
        QString caption;
        QString expected;
    };
    const QList<Case> cases {
        { "SpecialCharacter", 4, u"性别(男/女)"_s, u"特殊字符("_s },
        { "Duplicate", 5, u"姓名"_s, u"列标题有重复"_s },
        { "AuditColumn", 6, u"审核人"_s, u"系统保留的字段名"_s },
        { "Gap", 3, QString(), u"第3列的列标题是空的"_s },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList captions = kCaptions;
        captions[c.column - 1] = c.caption;
        writeWorkbook(m_workbook,
            { { u"Sheet1"_s,
                { captionsRow(captions), employee(u"2024-04-01"_s, u"  孙七 "_s) } } });
        m_prompter.clear();
        data::UploadOptions options;
        options.mode = u"替换"_s;
        options.workbookPath = m_workbook;
        options.markedCopy = data::MarkedCopy::Save;
        const data::UploadResult result = data::Upload(store(), m_prompter, m_folder.path())
                                              .run({ u"table1"_s, u"1"_s, {} }, options);
        ASSERT_EQ(result.outcome, data::UploadOutcome::Refused);
        EXPECT_TRUE(result.message.contains(c.expected)) << result.message.toStdString();
        ASSERT_FALSE(result.markedCopyPath.isEmpty());
        const QJsonObject read = readMarkedCopy(result.markedCopyPath);
        const QString cell = data::UploadSheet::columnLetters(c.column) + u"1"_s;
        EXPECT_EQ(read[u"marks"_s].toObject(), (QJsonObject { { cell, mark(result.message) } }));
        EXPECT_EQ(read[u"values"_s].toObject()[u"B2"_s].toString(), u"  孙七 "_s);
    }
}

TEST_P(UploadTest, RenameLockRefusesNewCaptionsOnATableWithRows)
{
    m_demo->exec(u"update datatable set 禁止上传时修改字段名='是' where 序号=1"_s);
    QStringList captions = kCaptions;
    captions[1] = u"员工姓名"_s;
    const Snapshot before = snapshot();
    const data::UploadResult result
        = upload({ captionsRow(captions), employee(u"2024-01-01"_s, u"李"_s) });
    EXPECT_EQ(result.outcome, data::UploadOutcome::Refused);
    EXPECT_EQ(m_prompter.last().title, u"上传提示"_s);
    EXPECT_TRUE(snapshot() == before);
    // The same captions as the columns pass.
    EXPECT_EQ(upload({ captionsRow(kCaptions), employee(u"2024-01-01"_s, u"李"_s) }).outcome,
        data::UploadOutcome::Committed);
}

TEST_P(UploadTest, RightsAndClosingAreCheckedFirst)
{
    store().user.uploadRange = core::Range(u"/2/"_s);
    const Snapshot before = snapshot();
    EXPECT_EQ(upload({ captionsRow(kCaptions), employee(u"2024-01-01"_s, u"李"_s) }).outcome,
        data::UploadOutcome::Refused);
    EXPECT_EQ(m_prompter.last().text, u"您没有此项权限！"_s);
    store().user.uploadRange = core::Range(u"/全部/"_s);
    data::UploadOptions options;
    options.workbookPath = m_workbook;
    const data::UploadResult closed = data::Upload(store(), m_prompter, m_folder.path())
                                          .run({ u"table1"_s, u"1"_s, u"已结账"_s }, options);
    EXPECT_EQ(closed.outcome, data::UploadOutcome::Refused);
    EXPECT_EQ(m_prompter.last().text, u"已结账，不能上传！"_s);
    EXPECT_TRUE(snapshot() == before);
}

TEST_P(UploadTest, LegacyXlsConvertedByLibreOfficeFromTheDirectoryPath)
{
    const QString xlsx = m_folder.filePath(u"录入.xlsx"_s);
    writeWorkbook(xlsx,
        { { u"人力资源"_s, { captionsRow(kCaptions), employee(u"2024-07-01"_s, u"冯八"_s) } } });
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(u"soffice"_s,
        { u"--headless"_s, u"--convert-to"_s, u"xls"_s, u"--outdir"_s, m_folder.path(), xlsx });
    if (!soffice.waitForStarted(10000))
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_TRUE(soffice.waitForFinished(180000));
    ASSERT_TRUE(
        QFile::rename(m_folder.filePath(u"录入.xls"_s), m_folder.filePath(u"数据录入.xls"_s)));
    const QByteArray before = [&] {
        QFile file(m_folder.filePath(u"数据录入.xls"_s));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    data::UploadOptions options;
    options.mode = u"替换"_s;
    const data::UploadResult result = data::Upload(store(), m_prompter, m_folder.path())
                                          .run({ u"table1"_s, u"1"_s, {} }, options);
    ASSERT_EQ(result.outcome, data::UploadOutcome::Committed) << result.message.toStdString();
    EXPECT_EQ(column(u"入职日期"_s), QStringList { u"2024-07-01"_s });
    // A marked copy of a legacy workbook is an xlsx; two in the same second get their own names.
    const QString output = m_folder.filePath(u"报表输出"_s);
    const QList<data::BadCell> cells { { 2, 2, u"冯八"_s, u"姓名有误"_s } };
    const QString first
        = data::Upload::saveMarkedCopy(m_folder.filePath(u"数据录入.xls"_s), 1, cells, output);
    const QString second
        = data::Upload::saveMarkedCopy(m_folder.filePath(u"数据录入.xls"_s), 1, cells, output);
    EXPECT_TRUE(first.endsWith(u".xlsx"_s)) << first.toStdString();
    EXPECT_NE(first, second);
    const QJsonObject read = readMarkedCopy(second);
    EXPECT_EQ(read[u"sheets"_s].toArray(), QJsonArray { u"人力资源"_s });
    EXPECT_EQ(read[u"marks"_s].toObject(), (QJsonObject { { u"B2"_s, mark(u"姓名有误"_s) } }));
    EXPECT_EQ(read[u"values"_s].toObject()[u"B2"_s].toString(), u"冯八"_s);
    QFile after(m_folder.filePath(u"数据录入.xls"_s));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before); // read only, never saved
}

TEST_P(UploadTest, ManualCleanupIsOneTransaction)
{
    store().current.currentTable = u"table1"_s;
    store().current.currentTableNumber = u"1"_s;
    data::CleanupScript cleanup(store(), m_prompter);

    m_demo->exec(u"update datatable set 日常手工整理数据代码='   ' where 序号=1"_s);
    EXPECT_EQ(cleanup.runManual(), data::ActionOutcome::Nothing);
    EXPECT_EQ(m_prompter.last().text, u"该数据表未设置日常手工整理数据！"_s);

    const QString failing = u"Set c = CreateObject(\"ADODB.Connection\")\r\nc.Open \"\"\r\n"
                            u"c.Execute \"update table1 set 学历=///博士///\"\r\nx = 1 / 0"_s;
    m_demo->exec(u"update datatable set 日常手工整理数据代码=? where 序号=1"_s, { failing });
    const Snapshot before = snapshot();
    QString detail;
    EXPECT_EQ(cleanup.runManual(&detail), data::ActionOutcome::Failed);
    EXPECT_EQ(m_prompter.last().kind, RecordingPrompter::Kind::Error);
    EXPECT_TRUE(m_prompter.last().text.startsWith(core::text(core::TextKey::GeneralError)));
    EXPECT_TRUE(detail.startsWith(u"line 4:"_s)) << detail.toStdString(); // of the stored text
    EXPECT_TRUE(snapshot() == before);

    m_demo->exec(u"update datatable set 日常手工整理数据代码=? where 序号=1"_s,
        { QString(failing).replace(u"x = 1 / 0"_s, u"MsgBox \"整理完成\""_s) });
    m_prompter.clear();
    EXPECT_EQ(cleanup.runManual(), data::ActionOutcome::Done);
    EXPECT_EQ(m_prompter.last().text, u"整理完成"_s);
    EXPECT_EQ(column(u"学历"_s).count(u"博士"_s), 30);
    EXPECT_EQ(column(u"学历"_s).first(), u"博士"_s);

    store().current.currentClosingStatus = u"已结账"_s;
    EXPECT_EQ(cleanup.runManual(), data::ActionOutcome::Refused);
    EXPECT_EQ(m_prompter.last().text, u"已结账，不能进行数据整理！"_s);
}

TEST_P(UploadTest, TheShippedWorkbookFitsEveryDemoTable)
{
    const QString shipped = testsupport::sourceDir() + u"/dist/数据录入.xls"_s;
    const QList<std::pair<QString, int>> tables { { u"table1"_s, 8 }, { u"table2"_s, 6 },
        { u"table3"_s, 6 } };
    for (int n = 0; n < tables.size(); ++n) {
        const auto &[table, rows] = tables.at(n);
        SCOPED_TRACE(table.toStdString());
        const Snapshot before = snapshot(table);
        const data::UploadResult result
            = uploadFile(shipped, u"替换"_s, table, QString::number(n + 1));
        ASSERT_EQ(result.outcome, data::UploadOutcome::Committed) << result.message.toStdString();
        EXPECT_EQ(result.uploaded, rows);
        const Snapshot after = snapshot(table);
        EXPECT_EQ(after.columns, before.columns); // the captions are the demo names
        EXPECT_EQ(after.fields, before.fields);
        EXPECT_EQ(after.rows.size(), rows);
    }
    EXPECT_EQ(column(u"入职日期"_s).first(), u"2026-01-05"_s);
    EXPECT_EQ(column(u"月份"_s, u"table2"_s).first(), u"2026-01"_s);
    EXPECT_EQ(column(u"日期"_s, u"table3"_s).first(), u"2026-01-31"_s);
}

TEST_P(UploadTest, CancelRollsBack)
{
    m_demo->exec(u"update datatable set 一次上传最大行数=2000 where 序号=1"_s);
    Rows rows { captionsRow(kCaptions) };
    for (int i = 0; i < 1200; ++i)
        rows << employee(u"2024-08-01"_s, u"员工%1"_s.arg(i));
    writeWorkbook(m_workbook, { { u"Sheet1"_s, rows } });
    const Snapshot before = snapshot();
    data::UploadOptions options;
    options.mode = u"替换"_s;
    options.workbookPath = m_workbook;
    QList<int> seen;
    options.progress = [&seen](int done, int total) {
        seen << done << total;
        return done < 1000;
    };
    const data::UploadResult result = data::Upload(store(), m_prompter, m_folder.path())
                                          .run({ u"table1"_s, u"1"_s, {} }, options);
    EXPECT_EQ(result.outcome, data::UploadOutcome::Cancelled);
    EXPECT_EQ(seen, (QList<int> { 500, 1200, 1000, 1200 }));
    EXPECT_EQ(m_prompter.last().text, u"已取消上传，数据表没有任何改动。"_s);
    EXPECT_TRUE(snapshot() == before);
}

// The connection's cancellation (the window's cancel button, the command
// line's --timeout) arriving while the rows go in ends the inserts at the
// next row; the upload fails saying so, nothing of it stays, and the
// connection works again once reset.
TEST_P(UploadTest, CancellationDuringTheInsertsRollsBack)
{
    m_demo->exec(u"update datatable set 一次上传最大行数=2000 where 序号=1"_s);
    Rows rows { captionsRow(kCaptions) };
    for (int i = 0; i < 1200; ++i)
        rows << employee(u"2024-08-01"_s, u"员工%1"_s.arg(i));
    writeWorkbook(m_workbook, { { u"Sheet1"_s, rows } });
    const Snapshot before = snapshot();
    data::UploadOptions options;
    options.mode = u"替换"_s;
    options.workbookPath = m_workbook;
    options.progress = [this](int done, int) {
        if (done == 500)
            store().sharedConnection->cancellation()->cancel();
        return true;
    };
    const data::UploadResult result = data::Upload(store(), m_prompter, m_folder.path())
                                          .run({ u"table1"_s, u"1"_s, {} }, options);
    store().sharedConnection->cancellation()->reset();
    EXPECT_EQ(result.outcome, data::UploadOutcome::Failed);
    EXPECT_TRUE(result.message.contains(u"第502行："_s + sql::Cancellation::cancelledText()))
        << result.message.toStdString();
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(uploadFile(m_workbook, u"替换"_s).outcome, data::UploadOutcome::Committed);
}

INSTANTIATE_TEST_SUITE_P(Backends, UploadTest,
    testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
