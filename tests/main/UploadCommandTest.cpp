#include "core/SystemText.h"
#include "data/windows/UploadDialog.h"
#include "main/MainWindow.h"
#include "program/Program.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"
#include "ui/CommandRegistry.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes the upload workbook 数据录入.xls of `folder` with openpyxl: the
// employees' captions with 姓名 renamed, and `names` as rows.
void writeUploadWorkbook(const QString &folder, const QStringList &names)
{
    QString rows = u"[[\"入职日期\",\"员工姓名\",\"部门\",\"性别\",\"年龄\",\"学历\",\"工资\"]"_s;
    for (const QString &name : names)
        rows += u",[{\"date\":\"2024-01-05\"},\"%1\",\"销售部\",\"女\",\"30\",\"本科\",\"5000\"]"_s
                    .arg(name);
    rows += u"]"_s;
    QFile spec(folder + u"/spec.json"_s);
    ASSERT_TRUE(spec.open(QIODevice::WriteOnly));
    spec.write((u"[{\"title\":\"人力资源\",\"rows\":"_s + rows + u"}]"_s).toUtf8());
    spec.close();
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(u"/usr/bin/python3"_s,
        { QStringLiteral(DATA_TEST_DIR "/write-upload-workbook.py"), spec.fileName(),
            folder + u"/数据录入.xls"_s });
    ASSERT_TRUE(writer.waitForFinished(60000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAll().toStdString();
}

class UploadCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        demo = testsupport::DemoStore::create(sql::Backend::Sqlite, &skipReason);
        ASSERT_TRUE(demo) << skipReason.toStdString();
        demo->store.user.storedPassword
            = demo->scalar(u"select 密码 from mm where 用户名='test'"_s).toString();
        demo->store.user.personName = u"测试员"_s;
        program::registerCommands(commands);
        window = std::make_unique<mainwindow::MainWindow>(
            demo->store, prompter, folder.path(), commands);
        window->show();
        QTest::qWait(20);
        window->managedata();
        const auto found = window->tree()->findItems(
            u"人力资源统计分析可视化大屏"_s, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        window->nodeClick(found.first());
        ASSERT_NE(window->gridModel(), nullptr);
        ASSERT_EQ(window->gridModel()->rowCount(), 30);
        prompter.clear();
    }

    QString skipReason;
    QTemporaryDir folder;
    std::unique_ptr<testsupport::DemoStore> demo;
    testsupport::RecordingPrompter prompter;
    ui::CommandRegistry commands;
    std::unique_ptr<mainwindow::MainWindow> window;
};

TEST_F(UploadCommandTest, PanelUploadReloadsTheGridWithTheNewNames)
{
    writeUploadWorkbook(folder.path(), { u"周一"_s, u"吴二"_s });
    window->combo(u"Combo4"_s)->setCurrentText(u"替换"_s);
    window->runCommand(u"上传"_s);
    ASSERT_FALSE(prompter.empty());
    EXPECT_TRUE(prompter.last().text.startsWith(core::text(core::TextKey::UploadSucceeded)))
        << prompter.last().text.toStdString();
    sql::RecordsetModel *grid = window->gridModel();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_GE(grid->columnIndex(u"员工姓名"_s), 0);
    EXPECT_TRUE(demo->store.current.currentFieldList.startsWith(u"序号,入职日期,员工姓名,"_s));
    EXPECT_TRUE(window->panelControl(u"Combo5"_s)->isVisible());
}

TEST_F(UploadCommandTest, DialogUploadIntoTheOpenTableRefreshesIt)
{
    data::UploadDialog dialog(*window, window.get());
    EXPECT_EQ(dialog.windowTitle(), u"上传数据"_s);
    EXPECT_EQ(dialog.tableBox()->count(), 3);
    EXPECT_EQ(dialog.tableBox()->currentIndex(), 1);
    EXPECT_EQ(dialog.modeBox()->currentText(), u"替换"_s);
    EXPECT_EQ(dialog.uploadButton()->text(), u"上传"_s);
    dialog.show();
    QTest::qWait(20);
    if (!qEnvironmentVariableIsEmpty("TIANBIAO_SHOT_DIR"))
        dialog.grab().save(qEnvironmentVariable("TIANBIAO_SHOT_DIR") + u"/upload-dialog.png"_s);

    writeUploadWorkbook(folder.path(), { u"郑三"_s });
    dialog.tableBox()->setCurrentText(u"人力资源统计分析可视化大屏"_s);
    dialog.modeBox()->setCurrentText(u"增加"_s);
    dialog.upload();
    EXPECT_TRUE(prompter.last().text.startsWith(core::text(core::TextKey::UploadSucceeded)))
        << prompter.last().text.toStdString();
    EXPECT_EQ(window->gridModel()->rowCount(), 31);
    EXPECT_GE(window->gridModel()->columnIndex(u"员工姓名"_s), 0);
}

TEST_F(UploadCommandTest, CleanupButtonRunsTheManualScript)
{
    window->runCommand(u"Command4"_s);
    EXPECT_EQ(prompter.last().text, u"该数据表未设置日常手工整理数据！"_s);
    demo->exec(u"update datatable set 日常手工整理数据代码=? where 序号=1"_s,
        { u"Set c = CreateObject(\"ADODB.Connection\")\r\nc.Open \"\"\r\n"
          u"c.Execute \"update table1 set 学历=///博士/// where 序号=1\""_s });
    prompter.clear();
    window->runCommand(u"Command4"_s);
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(demo->scalar(u"select 学历 from table1 where 序号=1"_s).toString(), u"博士"_s);
}

} // namespace
