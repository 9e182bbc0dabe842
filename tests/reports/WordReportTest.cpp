#include "reports/WordReport.h"
#include "core/OverrideSheets.h"
#include "core/SchemaCreator.h"
#include "core/Store.h"
#include "reports/QueryPanel.h"
#include "reports/ReportCode.h"
#include "reports/ReportMessages.h"
#include "reports/ReportOpening.h"
#include "testsupport/RecordingPresenter.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "testsupport/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using reports::WordReport;
using testsupport::RecordingPrompter;

namespace {

QString docxTool()
{
    return QStringLiteral(REPORTS_TEST_DIR "/../platform/document/docx-tool.py");
}

// Runs docx-tool.py; empty output and `error` set when it fails.
QByteArray docxTool(const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(u"/usr/bin/python3"_s, QStringList { docxTool() } + arguments);
    if (!process.waitForStarted() || !process.waitForFinished(300000)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = u"docx-tool.py failed: "_s + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of a document as python-docx reads them: body paragraphs, then table cells.
QStringList documentTexts(const QString &path)
{
    QString error;
    const QByteArray json = docxTool({ u"read"_s, path }, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(json).object();
    QStringList out;
    for (const QJsonValue &paragraph : read.value(u"paragraphs"_s).toArray())
        out << paragraph.toObject().value(u"text"_s).toString();
    for (const QJsonValue &cell : read.value(u"cells"_s).toArray())
        out << cell.toString();
    return out;
}

QStringList fileNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// Word reports over a real database of each backend: a schema with its seed
// rows, table10 as the source (字段4 turned into a float column), a program
// folder made from dist/ holding templates made by python-docx.
class WordReportTest : public ::testing::TestWithParam<sql::Backend>
{
protected:
    void SetUp() override
    {
        database = testsupport::TestDatabase::create(GetParam(), &skipReason);
        if (!database)
            GTEST_SKIP() << skipReason.toStdString();
        const core::SchemaCreationResult created = core::SchemaCreator::createMissing(
            database->connection(), u","_s, core::NoOverrideSheets());
        ASSERT_EQ(created.outcome, core::SchemaOutcome::Created)
            << created.error.message.toStdString();
        store.sharedConnection = database->openAnother();
        store.connectedFlag = u"yess"_s;
        store.user.viewReportRange = core::Range(u"/全部/"_s);
        ASSERT_TRUE(db().changeColumnToFloat(u"table10"_s, u"字段4"_s).ok());
        exec(u"insert into datatable (隶属一级菜单序号,数据表在目录中名称,数据表文件名,排序,显示,"
             "上传excel名,上传工作表序号,上传方式,报表数据是否要审核,查询字段) values "
             "(1,'通知数据','table10',99,'显示','数据录入.xls',1,'替换','是','序号')"_s);
        home = std::make_unique<testsupport::TemporaryHome>();
    }

    sql::Connection &db() { return *store.sharedConnection; }

    void exec(const QString &statement, const QVariantList &values = {})
    {
        const sql::Result<qint64> done = db().execute(statement, values);
        ASSERT_TRUE(done.ok()) << done.error().message.toStdString() << " in "
                               << statement.toStdString();
    }

    // A python-docx template below 报表模板/; false (test skipped) without python-docx.
    bool makeTemplate(const QString &name, const QStringList &options = {})
    {
        QString error;
        docxTool(
            QStringList { u"make-template"_s, home->filePath(u"报表模板/"_s + name) } + options,
            &error);
        templateError = error;
        return error.isEmpty();
    }

    // A row of table10: 字段1 name, 字段2 department, 字段4 number, 字段12 text.
    void addRow(const QString &name, const QString &department, const QVariant &number,
        const QString &audit = u"已审核"_s)
    {
        exec(u"insert into table10 (字段1,字段2,字段3,字段4,字段5,字段12,审核状态) values "
             "(?,?,?,?,?,?,?)"_s,
            { name, department, u" 技术部 "_s, number, QString(u"内"_s + name),
                QString(u"重"_s + name), audit });
    }

    // A Word report on table10 and opens it as a click would; its 序号.
    QString addReport(const QString &templateName, const QVariant &folder,
        const QString &extra = {}, const QVariantList &extraValues = {})
    {
        exec(
            u"insert into twomenu (隶属一级菜单序号,报表名称,排序,显示,报表模板名称,数据源,"
            "接收数据最大行数,生成word保存路径,多表数据源相同的字段,接收数据工作表序号,打开工作表序号"_s
                + extra + u") values (1,'通知书',99,'显示',?,'table10',100,?,'','3',1"_s
                + QString(u",?"_s).repeated(int(extraValues.size())) + u")"_s,
            QVariantList { QString(u"报表模板/"_s + templateName), folder } + extraValues);
        return db().scalar(u"select max(序号) from twomenu"_s).value().toString();
    }

    reports::ReportOpening::Kind open(const QString &number)
    {
        return reports::ReportOpening(store, prompter, presenter).open(number, u"通知书"_s).kind;
    }

    QString skipReason;
    QString templateError;
    std::unique_ptr<testsupport::TestDatabase> database;
    std::unique_ptr<testsupport::TemporaryHome> home;
    core::Store store;
    RecordingPrompter prompter;
    QTemporaryDir presented;
    testsupport::RecordingPresenter presenter { presented.path() };
};

TEST_P(WordReportTest, TablePathWritesOneDocumentPerRowNewestFirst)
{
    if (!makeTemplate(u"通知.docx"_s, { u"--header"_s }))
        GTEST_SKIP() << templateError.toStdString();
    const QByteArray templateBytes = readAll(home->filePath(u"报表模板/通知.docx"_s));
    addRow(u"张三"_s, u"人事"_s, 12.5);
    addRow(u"未审"_s, u"人事"_s, 1, u"未审核"_s);
    addRow(u"李四 & <王>"_s, u"财务"_s, 3);
    addRow(u"王五"_s, u"销售"_s, 1e20);
    ASSERT_EQ(open(addReport(u"通知.docx"_s, QVariant())), reports::ReportOpening::Kind::Word);

    const qsizetype opening = presenter.statuses().size();
    WordReport report(store, prompter, presenter);
    report.setProgramFolder(home->path());
    const WordReport::Result result = report.buildFromTable();
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    EXPECT_TRUE(prompter.empty());
    const QString folder = home->filePath(u"报表模板/word报表/"_s);
    EXPECT_EQ(result.folder, folder);
    EXPECT_EQ(result.written, 3) << "audited rows only";
    EXPECT_EQ(fileNames(folder), QStringList({ u"1.doc"_s, u"2.doc"_s, u"3.doc"_s }));
    EXPECT_EQ(readAll(home->filePath(u"报表模板/通知.docx"_s)), templateBytes)
        << "the template stays byte-identical";

    // Row 1 is the newest row; numbers as CStr prints them; values trimmed.
    const QStringList first = documentTexts(folder + u"1.doc"_s);
    ASSERT_GE(first.size(), 9);
    EXPECT_EQ(first[1], u"姓名：王五，部门：技术部。"_s);
    EXPECT_EQ(first[2], u"split:销售。尾"_s);
    EXPECT_EQ(first[3], u"重复：重王五 与 重王五；保留：第51处待替换。"_s);
    EXPECT_TRUE(first.contains(u"1E+20"_s)) << first.join(u'|').toStdString();
    EXPECT_TRUE(first.contains(u"内层内王五"_s));
    EXPECT_EQ(documentTexts(folder + u"2.doc"_s)[1], u"姓名：李四 & <王>，部门：技术部。"_s);
    // Placeholder 2 lay over three runs: the value keeps the first run's bold,
    // the later runs keep their own formatting and lose the matched text.
    QString error;
    const QJsonObject read
        = QJsonDocument::fromJson(docxTool({ u"read"_s, folder + u"1.doc"_s }, &error)).object();
    const QJsonArray runs
        = read.value(u"paragraphs"_s).toArray().at(2).toObject().value(u"runs"_s).toArray();
    ASSERT_EQ(runs.size(), 5);
    EXPECT_EQ(runs[1].toObject().value(u"text"_s).toString(), u"销售"_s);
    EXPECT_TRUE(runs[1].toObject().value(u"bold"_s).toBool());
    EXPECT_EQ(runs[2].toObject().value(u"text"_s).toString(), QString());
    EXPECT_TRUE(runs[2].toObject().value(u"italic"_s).toBool());
    EXPECT_EQ(runs[3].toObject().value(u"color"_s).toString(), u"FF0000"_s);
    EXPECT_TRUE(documentTexts(folder + u"3.doc"_s).contains(u"12.5"_s));

    const QStringList statuses = presenter.statuses().mid(opening);
    ASSERT_GE(statuses.size(), 5);
    EXPECT_EQ(statuses.first(), reports::wordBuildingText());
    EXPECT_EQ(statuses[1], u"共3份报表，正在生成第1份word报表,请稍等 …"_s);
    EXPECT_EQ(statuses.last(),
        u"word报表已生成,请打开以下文件夹查看："_s + folder + u"（本次生成3份）"_s);

    if (GetParam() == sql::Backend::Sqlite) {
        // LibreOffice reads a written document too (by content, despite ".doc").
        QString toolError;
        const QString text
            = QString::fromUtf8(docxTool({ u"text"_s, folder + u"1.doc"_s }, &toolError));
        ASSERT_TRUE(toolError.isEmpty()) << toolError.toStdString();
        EXPECT_TRUE(text.contains(u"姓名：王五，部门：技术部。"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(u"销售"_s));
    }
}

TEST_P(WordReportTest, TablePathWithoutAuditedRowsSaysSoAndWritesNothing)
{
    if (!makeTemplate(u"通知.docx"_s))
        GTEST_SKIP() << templateError.toStdString();
    addRow(u"未审"_s, u"人事"_s, 1, u"未审核"_s);
    ASSERT_EQ(open(addReport(u"通知.docx"_s, u"输出"_s)), reports::ReportOpening::Kind::Word);
    WordReport report(store, prompter, presenter);
    report.setProgramFolder(home->path());
    const WordReport::Result result = report.buildFromTable();
    EXPECT_EQ(result.outcome, WordReport::Outcome::NoData);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().text, u"还没有数据，没有生成word报表！"_s);
    EXPECT_EQ(presenter.statuses().last(), QString()) << "the status label is hidden";
    EXPECT_FALSE(QDir(home->filePath(u"输出"_s)).exists());
}

TEST_P(WordReportTest, QueryPanelCodePathFillsOneDocumentFromReportcode)
{
    if (!makeTemplate(u"代码.docx"_s, { u"--placeholders"_s, u"3"_s }))
        GTEST_SKIP() << templateError.toStdString();
    addRow(u"张三"_s, u"人事"_s, 1);
    // Longer than 40 characters; the second value reads like placeholder 3
    // and stays as it is.
    const QString code = u"Set conn = CreateObject(\"ADODB.Connection\")\r\n"
                         "conn.Open \"\"\r\n"
                         "conn.Execute \"insert into reportcode (表数,行数,列数,数据) values "
                         "(1,1,1,///甲方///)\"\r\n"
                         "conn.Execute \"insert into reportcode (表数,行数,列数,数据) values "
                         "(1,2,1,///第3处待替换///)\""_s;
    ASSERT_EQ(open(addReport(u"代码.docx"_s, u"代码输出\\"_s, u",启用代码生成报表界面,代码内容1"_s,
                  { u"是"_s, code })),
        reports::ReportOpening::Kind::QueryPanel);
    // What ScriptReport reads again before it generates.
    store.report.wordFolder = u"代码输出\\"_s;
    ASSERT_TRUE(QDir().mkpath(home->filePath(u"代码输出"_s)));

    reports::QueryPanel panel;
    panel.show(store.report);
    reports::ReportCode reportCode(store, prompter, presenter, panel);
    ASSERT_EQ(reportCode.run().outcome, reports::ReportCode::RunOutcome::Ran);
    WordReport report(store, prompter, presenter);
    report.setProgramFolder(home->path());
    const WordReport::Result result = report.buildFromQueryPanel(panel);
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    const QString folder = home->filePath(u"代码输出/"_s);
    EXPECT_EQ(fileNames(folder), QStringList { u"1.docx"_s });
    EXPECT_EQ(documentTexts(folder + u"1.docx"_s),
        QStringList({ u"项目1：甲方。"_s, u"项目2：第3处待替换。"_s, u"项目3：。"_s }));
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(prompter.messages()[0].text, u"请点确定开始生成word报表！"_s);
    EXPECT_EQ(prompter.messages()[1].text,
        u"word报表已生成,请打开以下文件夹查看："_s + folder + u"（本次生成1份）"_s);

    // No reportcode row: nothing is saved.
    prompter.clear();
    exec(u"delete from reportcode"_s);
    QFile::remove(folder + u"1.docx"_s);
    EXPECT_EQ(report.buildFromQueryPanel(panel).outcome, WordReport::Outcome::NoData);
    EXPECT_EQ(prompter.last().text, u"还没有数据，没有生成word报表！"_s);
    EXPECT_TRUE(fileNames(folder).isEmpty());
}

TEST_P(WordReportTest, QueryPanelStatementPathWritesOneDocumentPerRow)
{
    if (!makeTemplate(u"语句.docx"_s, { u"--placeholders"_s, u"3"_s }))
        GTEST_SKIP() << templateError.toStdString();
    addRow(u"张三"_s, u"人事"_s, 1);
    addRow(u"李四"_s, u"财务"_s, 2);
    addRow(u"王五"_s, u"财务"_s, 3);
    // Code of exactly 40 characters counts as no code.
    const QString code = QString(u"x"_s).repeated(40);
    ASSERT_EQ(
        open(addReport(u"语句.docx"_s, u"语句输出"_s, u",启用代码生成报表界面,代码内容1,sql2"_s,
            { u"是"_s, code,
                u"select 序号, 字段1, 字段4 from table10 where 字段2='下拉框A' order by 序号"_s })),
        reports::ReportOpening::Kind::QueryPanel);
    store.report.wordFolder = u"语句输出"_s;
    ASSERT_TRUE(QDir().mkpath(home->filePath(u"语句输出"_s)));

    WordReport report(store, prompter, presenter);
    report.setProgramFolder(home->path());
    const WordReport::Result result = report.buildFromQueryPanel(QStringList { u"财务"_s });
    ASSERT_EQ(result.outcome, WordReport::Outcome::Written) << result.detail.toStdString();
    const QString folder = home->filePath(u"语句输出/"_s);
    EXPECT_EQ(fileNames(folder), QStringList({ u"1.doc"_s, u"2.doc"_s }));
    // Column 0 is never placed; placeholders past the columns are emptied.
    EXPECT_EQ(documentTexts(folder + u"2.doc"_s),
        QStringList({ u"项目1：王五。"_s, u"项目2：3。"_s, u"项目3：。"_s }));

    // A drop-down text with a quote stays data: no row matches.
    prompter.clear();
    EXPECT_EQ(report.buildFromQueryPanel(QStringList { u"x' or '1'='1"_s }).outcome,
        WordReport::Outcome::NoData);
    EXPECT_EQ(prompter.last().text, u"还没有数据，没有生成word报表！"_s);
}

INSTANTIATE_TEST_SUITE_P(Backends, WordReportTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const ::testing::TestParamInfo<sql::Backend> &testInfo) {
        return testsupport::backendTestName(testInfo.param);
    });

} // namespace
