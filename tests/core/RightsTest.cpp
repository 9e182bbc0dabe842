#include "core/Rights.h"
#include "core/Store.h"

#include <QSqlField>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(Rights, OnlyExactlyShiIsGranted)
{
    EXPECT_TRUE(core::isGranted(u"是"));
    for (QStringView denied : { u"无", u"", u" 是", u"否", u"是是" })
        EXPECT_FALSE(core::isGranted(denied)) << denied.toString().toStdString();
}

TEST(Range, CoversAsHeldText)
{
    const struct
    {
        const char *name;
        QVariant column;
        QString held;
        QList<int> covered;
        QList<int> notCovered;
    } cases[] = {
        { "list 1/12", u"1/12"_s, u"/1/12/"_s, { 1, 12 }, { 2, 11, 112 } },
        { "everything", u"全部"_s, u"/全部/"_s, { 1, 2, 99999 }, {} },
        { "trimmed", u" 全部 "_s, u"/全部/"_s, { 7 }, {} },
        { "empty column", u""_s, u"//"_s, {}, { 0, 1 } },
        { "NULL column", QVariant(), u"无"_s, {}, { 0, 1 } },
        { "range 1/3 vs 13", u"1/3"_s, u"/1/3/"_s, { 1, 3 }, { 13, 31 } },
    };
    for (const auto &c : cases) {
        const core::Range range = core::Range::fromColumn(c.column);
        EXPECT_EQ(range.text(), c.held) << c.name;
        for (int n : c.covered)
            EXPECT_TRUE(range.covers(n)) << c.name << " " << n;
        for (int n : c.notCovered)
            EXPECT_FALSE(range.covers(n)) << c.name << " " << n;
    }
}

QSqlRecord userRow(const QList<std::pair<QString, QVariant>> &values)
{
    QSqlRecord record;
    for (const auto &[name, value] : values) {
        QSqlField field(name, value.isValid() ? value.metaType() : QMetaType::fromType<QString>());
        field.setValue(value);
        record.append(field);
    }
    return record;
}

TEST(SignedInUser, DefaultsForNullAndTrimmedValues)
{
    const QVariant null;
    const QSqlRecord row = userRow({
        { u"序号"_s, 7 },
        { u"部门"_s, u" 财务部 "_s },
        { u"姓名"_s, null },
        { u"excel显示比例"_s, u""_s },
        { u"修改密码"_s, u"是"_s },
        { u"用户管理"_s, null },
        { u"机器码管理"_s, u" 是 "_s },
        { u"wps下载数据最大行数"_s, null },
        { u"审核数据范围"_s, u"1/12"_s },
        { u"备份数据范围"_s, u""_s },
        { u"上传数据范围"_s, u"全部"_s },
    });
    const core::SignedInUser user = core::signedInUserFromRow(row, u" test "_s, u"3917 "_s);
    EXPECT_EQ(user.userName, u"test"_s);
    EXPECT_EQ(user.userPassword, u"3917"_s);
    EXPECT_EQ(user.userRowNumber, 7);
    EXPECT_EQ(user.department, u"财务部"_s);
    EXPECT_EQ(user.personName, QString());
    EXPECT_EQ(user.excelZoom, 100);
    EXPECT_TRUE(core::isGranted(user.rightChangePassword));
    EXPECT_EQ(user.rightUserManagement, u"无"_s);
    EXPECT_FALSE(core::isGranted(user.rightUserManagement));
    EXPECT_TRUE(core::isGranted(user.rightComputerList)); // " 是 " is trimmed
    EXPECT_EQ(user.wpsDownloadMaxRows, u"50"_s);
    EXPECT_TRUE(user.auditRange.covers(12));
    EXPECT_FALSE(user.auditRange.covers(2));
    EXPECT_EQ(user.backupRange.text(), u"无"_s);
    EXPECT_TRUE(user.uploadRange.covers(50));
    EXPECT_EQ(user.closingRange.text(), u"无"_s); // column absent → NULL
}

TEST(SignedInUser, ZoomFromColumn)
{
    EXPECT_EQ(
        core::signedInUserFromRow(userRow({ { u"excel显示比例"_s, 85 } }), {}, {}).excelZoom, 85);
    EXPECT_EQ(core::signedInUserFromRow(userRow({ { u"excel显示比例"_s, QVariant() } }), {}, {})
                  .excelZoom,
        100);
}

TEST(Store, TableListLookupNeedsWholeNames)
{
    core::Store store;
    store.tableList = u",mm,table1,table12,"_s;
    EXPECT_TRUE(store.hasTable(u"table1"_s));
    EXPECT_TRUE(store.hasTable(u"mm"_s));
    EXPECT_FALSE(store.hasTable(u"table2"_s));
    EXPECT_FALSE(store.hasTable(u"able1"_s));
    EXPECT_FALSE(store.isConnected());
}

} // namespace
