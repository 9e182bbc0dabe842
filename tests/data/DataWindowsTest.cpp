#include "core/SystemText.h"
#include "data/DataMessages.h"
#include "data/windows/CleanupCodeEditor.h"
#include "data/windows/DataTableDirectoryEditor.h"
#include "platform/sql/RecordsetModel.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/WindowFixture.h"
#include "ui/GridEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

using testsupport::child;
using testsupport::saveScreenshot;

using DataWindows = testsupport::DemoWindowTest;

TEST_F(DataWindows, DataTableDirectoryEditor)
{
    data::DataTableDirectoryEditor window(demo->store, prompter);
    EXPECT_EQ(window.windowTitle(), u"数据表目录设置"_s);
    EXPECT_EQ(child<QPushButton>(window, u"Command1"_s)->text(), u"增加数据表"_s);
    EXPECT_EQ(child<QPushButton>(window, u"Command2"_s)->text(), u"数据整理代码编辑器"_s);
    EXPECT_EQ(child<QPushButton>(window, u"Command3"_s)->text(), u"修改字段数据类型"_s);
    EXPECT_EQ(child<QLabel>(window, u"Label1"_s)->text(),
        u"说明：1、默认打开行数、一次上传最大行数建议设置100，设置过大运行会变慢。"_s);
    EXPECT_TRUE(
        child<QLabel>(window, u"Label5"_s)->text().startsWith(u"5、查看部分字段要等上传数据后"_s));
    ASSERT_TRUE(window.loadRows());

    ui::GridEditor *grid = child<ui::GridEditor>(window, u"DataGrid1"_s);
    sql::RecordsetModel *model = grid->recordset();
    saveScreenshot(window, u"DataTableDirectoryEditor"_s);
    testsupport::expectButtonTextsFit(window, { u"Command1"_s, u"Command2"_s, u"Command3"_s });
    ASSERT_EQ(model->columnCount(), 16);
    EXPECT_EQ(model->columnNames().at(3), u"数据表文件名"_s);
    EXPECT_FALSE(model->flags(model->index(0, 3)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model->flags(model->index(0, 2)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model->allowAdd());
    EXPECT_FALSE(model->allowDelete());
    // An integer column refuses a text, naming the column.
    EXPECT_FALSE(model->setData(model->index(0, model->columnIndex(u"排序"_s)), u"abc"_s));
    EXPECT_TRUE(prompter.last().text.contains(u"“排序”列只能填写整数"_s));
    // The Delete key asks nothing and deletes nothing here.
    prompter.clear();
    const int rows = model->rowCount();
    grid->setCurrentIndex(model->index(0, 2));
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(model->rowCount(), rows);

    QTest::mouseClick(child<QPushButton>(window, u"Command1"_s), Qt::LeftButton);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::DataTableAdded));
    EXPECT_EQ(model->rowCount(), rows + 1);

    // Combo1 fills when it is empty and its list opens.
    auto *combo = child<QComboBox>(window, u"Combo1"_s);
    EXPECT_TRUE(combo->isEditable());
    window.fillCombo();
    EXPECT_EQ(combo->currentText(), u"所有表"_s);
    EXPECT_EQ(combo->count(), rows + 2);

    // "修改字段数据类型" asks twice; No stops.
    prompter.clear();
    prompter.queueAnswers({ true, false });
    QTest::mouseClick(child<QPushButton>(window, u"Command3"_s), Qt::LeftButton);
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(prompter.messages().at(0).text, data::fieldTypeFirstQuestion());
    EXPECT_EQ(prompter.messages().at(1).text, data::fieldTypeSecondQuestion());
}

TEST_F(DataWindows, CleanupCodeEditor)
{
    demo->exec(
        u"update datatable set 上传时整理数据代码='a = ///x///', 日常手工整理数据代码='b = 1' "
        u"where 序号=1"_s);
    const QString table
        = demo->scalar(u"select 数据表文件名 from datatable where 序号=1"_s).toString();
    data::CleanupCodeEditor window(demo->store, prompter);
    EXPECT_EQ(window.windowTitle(), u"整理数据代码编辑窗口"_s);
    EXPECT_EQ(child<QPushButton>(window, u"Command1"_s)->text(), u"保存"_s);
    EXPECT_EQ(child<QLabel>(window, u"Label3"_s)->text(), u"上传数据时的整理数据代码"_s);
    EXPECT_EQ(child<QLabel>(window, u"Label4"_s)->text(), u"日常手工整理数据代码"_s);
    EXPECT_EQ(child<QLabel>(window, u"Label2"_s)->text(),
        u"说明：代码一行写不下，可以在一行末写上连接符，然后在下一行接着写。"_s);
    ASSERT_TRUE(window.loadTables());
    saveScreenshot(window, u"CleanupCodeEditor"_s);
    auto *text1 = child<QPlainTextEdit>(window, u"Text1"_s);
    auto *text2 = child<QPlainTextEdit>(window, u"Text2"_s);
    EXPECT_EQ(text1->toPlainText(), u"a = 'x'"_s);
    EXPECT_FALSE(text1->isHidden());
    EXPECT_TRUE(text2->isHidden());
    EXPECT_EQ(child<QLabel>(window, u"Label1"_s)->text(),
        table + u"上传时整理数据代码字符数：7/最大字符数4000"_s);

    QTest::mouseClick(child<QLabel>(window, u"Label4"_s), Qt::LeftButton);
    EXPECT_TRUE(text1->isHidden());
    EXPECT_FALSE(text2->isHidden());
    EXPECT_EQ(child<QLabel>(window, u"Label1"_s)->text(),
        table + u"日常手工整理数据代码字符数：5/最大字符数4000"_s);

    text2->setPlainText(u"' tidy\nc = 'y'"_s);
    QTest::mouseClick(child<QPushButton>(window, u"Command1"_s), Qt::LeftButton);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::CleanupCodeSaved));
    EXPECT_EQ(demo->scalar(u"select 日常手工整理数据代码 from datatable where 序号=1"_s).toString(),
        u"/// tidy\nc = ///y///"_s);
}

} // namespace
