#include "ReportFixture.h"

#include "core/SharedConnection.h"

#include <QDir>
#include <QFile>

namespace reportstest {

using namespace Qt::StringLiterals;

namespace {

// The demo database is built once per test program and copied for each test.
QString demoDatabaseTemplate()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(u"demo.sqlite3"_s);
        const sql::Status made = core::SharedConnection::ensureDemoDatabase(file);
        EXPECT_TRUE(made.ok()) << made.error().message.toStdString();
        return file;
    }();
    return path;
}

} // namespace

void ReportFixture::SetUp()
{
    home = std::make_unique<testsupport::TemporaryHome>();
    presenter = std::make_unique<testsupport::RecordingPresenter>(output.path());
    const QString database = home->filePath(u"data/demo1.sqlite3"_s);
    QDir().mkpath(home->filePath(u"data"_s));
    ASSERT_TRUE(QFile::copy(demoDatabaseTemplate(), database));
    auto opened = sql::Connection::open({ sql::Backend::Sqlite, {}, database, {}, {} });
    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    store.sharedConnection = std::move(opened).value();
    store.connectedFlag = u"yess"_s;
    store.user.userName = u"test"_s;
    store.user.viewReportRange = core::Range(u"/全部/"_s);
    store.user.backupRange = core::Range(u"/全部/"_s);
    store.user.wpsDownloadMaxRows = u"50"_s;
    store.settings.noPermissionText = u"您没有这项权限。"_s;
}

void ReportFixture::exec(const QString &statement, const QVariantList &values)
{
    const sql::Result<qint64> done = db().execute(statement, values);
    ASSERT_TRUE(done.ok()) << done.error().message.toStdString() << " in "
                           << statement.toStdString();
}

QString ReportFixture::addReport(const QString &name, const QMap<QString, QVariant> &values)
{
    QMap<QString, QVariant> row {
        { u"隶属一级菜单序号"_s, 1 },
        { u"报表名称"_s, name },
        { u"排序"_s, 9 },
        { u"显示"_s, u"显示"_s },
        { u"报表模板名称"_s, u"报表模板/人力资源统计分析可视化大屏.xlt"_s },
        { u"数据源"_s, u"table1"_s },
        { u"多表数据源相同的字段"_s, u""_s },
        { u"接收数据工作表序号"_s, u"3"_s },
        { u"接收数据最大行数"_s, 100 },
        { u"打开工作表序号"_s, 1 },
        { u"是否显示excel打开过程"_s, u"不是"_s },
    };
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    QStringList marks;
    for (qsizetype i = 0; i < row.size(); ++i)
        marks << u"?"_s;
    exec(u"insert into twomenu (%1) values (%2)"_s.arg(row.keys().join(u','), marks.join(u',')),
        row.values());
    auto number = db().scalar(u"select max(序号) from twomenu"_s);
    EXPECT_TRUE(number.ok());
    return number.value().toString();
}

QString ReportFixture::writeTemplate(
    const QString &file, int sheets, const QMap<int, QStringList> &headings)
{
    workbook::Workbook book = workbook::Workbook::create();
    for (int n = 2; n <= sheets; ++n)
        book.addSheet();
    for (auto it = headings.begin(); it != headings.end(); ++it) {
        QVariantList row;
        for (const QString &heading : it.value())
            row << heading;
        book.sheet(it.key()).writeBlock(1, 1, { row });
    }
    book.save(home->filePath(u"报表模板/"_s + file));
    return u"报表模板/"_s + file;
}

workbook::Workbook ReportFixture::presented(int n)
{
    const auto &shown = presenter->presented().at(n);
    return workbook::Workbook::open(shown.filePath, shown.password);
}

} // namespace reportstest
