#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"
#include "reports/windows/CategoryDirectoryEditor.h"
#include "reports/windows/ReportCodeEditor.h"
#include "reports/windows/ReportDirectoryEditor.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/WindowFixture.h"
#include "ui/GridEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

using testsupport::child;
using testsupport::labelTexts;
using testsupport::saveScreenshot;

using DirectoryWindows = testsupport::DemoWindowTest;

TEST_F(DirectoryWindows, CategoryEditor)
{
    reports::CategoryDirectoryEditor window(demo->store, prompter);
    EXPECT_EQ(window.windowTitle(), u"分类目录设置"_s);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(child<QPushButton>(window, u"Command1"_s)->text(), u"增加分类"_s);
    EXPECT_EQ(labelTexts(window, 5),
        (QStringList { u"说明：1、排序列和上级分类序号填写数字。"_s,
            u"2、显示列填写“显示”或不填写。"_s, u"3、是否展开菜单列填写“是”或“否”。"_s,
            u"4、所属系统为空，或填写软件名称。"_s, u"5、修改后点“查看报表”刷新。"_s }));
    ASSERT_TRUE(window.loadRows());
    ui::GridEditor *grid = child<ui::GridEditor>(window, u"DataGrid1"_s);
    sql::RecordsetModel *model = grid->recordset();
    EXPECT_FALSE(model->allowAdd());
    EXPECT_TRUE(model->allowDelete());
    EXPECT_TRUE(model->allowUpdate());
    EXPECT_EQ(model->columnCount(), 7);
    const int rows = model->rowCount();
    saveScreenshot(window, u"CategoryDirectoryEditor"_s);

    QTest::mouseClick(child<QPushButton>(window, u"Command1"_s), Qt::LeftButton);
    EXPECT_EQ(model->rowCount(), rows + 1);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::CategoryAdded));

    // One key press does not delete a row: the question comes first.
    grid->setCurrentIndex(model->index(0, 1));
    prompter.queueAnswers({ false });
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(prompter.last().kind, Kind::Question);
    EXPECT_EQ(model->rowCount(), rows + 1);
}

TEST_F(DirectoryWindows, ReportEditorReloadsAfterTheCodeEditor)
{
    reports::ReportDirectoryEditor window(demo->store, prompter);
    EXPECT_EQ(window.windowTitle(), u"报表目录设置"_s);
    EXPECT_EQ(child<QPushButton>(window, u"Command1"_s)->text(), u"增加报表"_s);
    EXPECT_EQ(child<QPushButton>(window, u"Command2"_s)->text(), u"报表代码编辑器"_s);
    const QStringList notes = labelTexts(window, 7);
    EXPECT_EQ(notes.first(), u"说明：1、显示列填写“显示”或留空不填写。"_s);
    EXPECT_TRUE(notes.at(4).endsWith(u"也可填写绝对路径，如D:\\word报表"_s));
    EXPECT_TRUE(notes.at(6).endsWith(u"日期显示当日往前的1000天日期。"_s));
    ASSERT_TRUE(window.loadRows());
    sql::RecordsetModel *model = window.grid()->recordset();
    EXPECT_FALSE(model->allowAdd());
    EXPECT_TRUE(model->allowDelete());
    EXPECT_TRUE(model->allowUpdate());
    saveScreenshot(window, u"ReportDirectoryEditor"_s);
    testsupport::expectButtonTextsFit(window, { u"Command1"_s, u"Command2"_s });

    QTest::mouseClick(child<QPushButton>(window, u"Command1"_s), Qt::LeftButton);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ReportAdded));
    const int added = model->rowCount() - 1;
    EXPECT_TRUE(
        model->value(added, model->columnIndex(u"报表名称"_s)).toString().startsWith(u"新报表"_s));

    // The code editor saves code meanwhile; after it closes the grid holds
    // the row as it is now, so the next edit passes the optimistic check.
    QTimer::singleShot(0, [&] {
        QWidget *editor = QApplication::activeModalWidget();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->objectName(), u"ReportCodeEditor"_s);
        demo->exec(u"update twomenu set 代码内容1='x = 1' where 序号=1"_s);
        static_cast<QDialog *>(editor)->reject();
    });
    QTest::mouseClick(child<QPushButton>(window, u"Command2"_s), Qt::LeftButton);
    const int first = 0;
    EXPECT_EQ(model->value(first, model->columnIndex(u"代码内容1"_s)).toString(), u"x = 1"_s);
    EXPECT_TRUE(model->setData(model->index(first, model->columnIndex(u"排序"_s)), u"9"_s));
}

TEST_F(DirectoryWindows, ReportCodeEditorPagesCounterAndSave)
{
    demo->exec(
        u"update twomenu set 代码内容3='c = ///x///', 启用代码生成报表界面='是' where 序号=1"_s);
    reports::ReportCodeEditor window(demo->store, prompter);
    EXPECT_EQ(window.windowTitle(), u"编写生成报表的代码"_s);
    auto *command1 = child<QPushButton>(window, u"Command1"_s);
    EXPECT_EQ(command1->text(), u"保存代码和设置"_s);
    EXPECT_FALSE(command1->isEnabled());
    EXPECT_EQ(child<QCheckBox>(window, u"Check1"_s)->text(), u"启用代码生成报表"_s);
    for (int page = 1; page <= 5; ++page)
        EXPECT_EQ(child<QLabel>(window, u"Label%1"_s.arg(page))->text(), u"代码第%1页"_s.arg(page));

    ASSERT_TRUE(window.loadReports());
    auto *combo = child<QComboBox>(window, u"Combo1"_s);
    ASSERT_GT(combo->count(), 0);
    EXPECT_EQ(combo->itemData(0).toLongLong(), 1);
    EXPECT_TRUE(command1->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(window, u"Check1"_s)->isChecked());
    EXPECT_FALSE(child<QPlainTextEdit>(window, u"Text1"_s)->isHidden());
    EXPECT_TRUE(child<QPlainTextEdit>(window, u"Text3"_s)->isHidden());

    QTest::mouseClick(child<QLabel>(window, u"Label3"_s), Qt::LeftButton);
    EXPECT_FALSE(child<QPlainTextEdit>(window, u"Text3"_s)->isHidden());
    EXPECT_TRUE(child<QPlainTextEdit>(window, u"Text1"_s)->isHidden());
    EXPECT_EQ(child<QPlainTextEdit>(window, u"Text3"_s)->toPlainText(), u"c = 'x'"_s);
    EXPECT_EQ(
        child<QLabel>(window, u"Label6"_s)->text(), u"当前页(代码第3页)字符数：7/最大字符数4000"_s);
    QTest::mouseClick(child<QLabel>(window, u"Label1"_s), Qt::LeftButton);
    EXPECT_TRUE(
        child<QLabel>(window, u"Label6"_s)->text().startsWith(u"当前页(代码第1页)字符数："_s));

    // A syntax error is reported under the editor; the save still goes on.
    child<QPlainTextEdit>(window, u"Text2"_s)->setPlainText(u"y = 1\nx = (1 +"_s);
    window.checkCode();
    EXPECT_TRUE(child<QLabel>(window, u"CheckResult"_s)->text().startsWith(u"代码第2页第2行："_s));
    child<QPlainTextEdit>(window, u"Text1"_s)
        ->setPlainText(u"' 示例\nSet conn = CreateObject(\"ADODB.Connection\")\nconn.Open \"\"\n"
                       u"For i = 1 To 10\n    x = x + i * 2.5\nNext"_s);
    window.showPage(1);
    saveScreenshot(window, u"ReportCodeEditor"_s);
    child<QCheckBox>(window, u"Check1"_s)->setChecked(false);
    QTest::mouseClick(command1, Qt::LeftButton);
    EXPECT_EQ(prompter.last().text, core::text(core::TextKey::ReportCodeSaved));
    EXPECT_EQ(demo->scalar(u"select 代码内容2 from twomenu where 序号=1"_s).toString(),
        u"y = 1\nx = (1 +"_s);
    EXPECT_EQ(demo->scalar(u"select 启用代码生成报表界面 from twomenu where 序号=1"_s).toString(),
        u"否"_s);

    // No report to choose: nothing to save.
    demo->exec(u"delete from twomenu"_s);
    reports::ReportCodeEditor empty(demo->store, prompter);
    ASSERT_TRUE(empty.loadReports());
    EXPECT_FALSE(child<QPushButton>(empty, u"Command1"_s)->isEnabled());
}

} // namespace
