#include "ui/GridEditor.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"
#include "testsupport/DemoStore.h"
#include "testsupport/RecordingPrompter.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Kind = testsupport::RecordingPrompter::Kind;

namespace {

class GridEditorTest : public ::testing::TestWithParam<sql::Backend>
{ };

void selectRows(ui::GridEditor &grid, const QList<int> &rows)
{
    grid.selectionModel()->clearSelection();
    for (int row : rows)
        grid.selectionModel()->select(grid.model()->index(row, 1), QItemSelectionModel::Select);
}

// The Delete key asks first; No keeps every row, Yes deletes the selected
// rows and nothing else.
TEST_P(GridEditorTest, DeleteKeyAsksBeforeDeleting)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    testsupport::RecordingPrompter prompter;
    ui::GridEditor grid(demo->store, prompter);
    EXPECT_EQ(grid.objectName(), u"DataGrid1"_s);
    grid.setEditSwitches(false, true, true);
    ASSERT_TRUE(grid.load(u"select * from onemenu order by 序号"_s, u"onemenu"_s));
    const int before = demo->scalar(u"select count(*) from onemenu"_s).toInt();
    ASSERT_GE(before, 2);

    selectRows(grid, { 0, 1 });
    prompter.queueAnswers({ false });
    QTest::keyClick(&grid, Qt::Key_Delete);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Question);
    EXPECT_EQ(prompter.last().text, u"确定要删除选中的2行吗？删除后不能恢复。"_s);
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu"_s).toInt(), before);

    const qint64 first = grid.recordset()->value(0, 0).toLongLong();
    selectRows(grid, { 0 });
    prompter.queueAnswers({ true });
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu"_s).toInt(), before - 1);
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu where 序号 = ?"_s, { first }).toInt(), 0);
    EXPECT_EQ(grid.model()->rowCount(), before - 1);

    // With deleting off the key does nothing and asks nothing.
    prompter.clear();
    grid.setEditSwitches(false, false, true);
    selectRows(grid, { 0 });
    QTest::keyClick(&grid, Qt::Key_Delete);
    EXPECT_TRUE(prompter.empty());
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu"_s).toInt(), before - 1);
}

// Locked columns and the switches hold across reloads; a value the column
// cannot take is refused with the column's name, a backend failure shows
// the general text with the backend's message.
TEST_P(GridEditorTest, LocksSwitchesAndFailures)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    testsupport::RecordingPrompter prompter;
    ui::GridEditor grid(demo->store, prompter);
    grid.setEditSwitches(false, false, true);
    grid.setLockedColumns({ u"分类名称"_s });
    ASSERT_TRUE(grid.load(u"select * from onemenu order by 序号"_s, u"onemenu"_s));
    ASSERT_TRUE(grid.reload());
    sql::RecordsetModel *model = grid.recordset();
    const int name = model->columnIndex(u"分类名称"_s);
    const int order = model->columnIndex(u"排序"_s);
    EXPECT_FALSE(model->flags(model->index(0, name)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model->flags(model->index(0, order)).testFlag(Qt::ItemIsEditable));

    EXPECT_FALSE(model->setData(model->index(0, order), u"第一"_s));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Information);
    EXPECT_EQ(prompter.last().text, u"“排序”列只能填写整数，“第一”不是整数。"_s);

    EXPECT_TRUE(model->setData(model->index(0, order), u"5"_s));
    const qint64 key = model->value(0, 0).toLongLong();
    EXPECT_EQ(demo->scalar(u"select 排序 from onemenu where 序号 = ?"_s, { key }).toInt(), 5);

    // The table goes away under the grid: the write fails on the server.
    prompter.clear();
    demo->exec(u"drop table onemenu"_s);
    EXPECT_FALSE(model->setData(model->index(0, order), u"6"_s));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(core::text(core::TextKey::GeneralError)));
    EXPECT_GT(prompter.last().text.size(), core::text(core::TextKey::GeneralError).size() + 2);

    // Loading fails: the stored text plus the backend's message, empty grid.
    prompter.clear();
    EXPECT_FALSE(grid.reload());
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(core::text(core::TextKey::EditorLoadFailed)));
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

// Activating the window reopens a closed shared connection and reads the
// rows again from the new one.
TEST_P(GridEditorTest, ActivationReconnects)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    testsupport::RecordingPrompter prompter;
    QDialog window;
    auto *grid = new ui::GridEditor(demo->store, prompter, &window);
    (new QVBoxLayout(&window))->addWidget(grid);
    ASSERT_TRUE(grid->load(u"select * from onemenu order by 序号"_s, u"onemenu"_s));
    const int rows = grid->model()->rowCount();
    window.show();

    // The store's parameters lead to the demo database (a SQLite database is
    // found in data/ below the current folder).
    const sql::ConnectionSettings &settings = demo->check().settings();
    QTemporaryDir home;
    const QString previousFolder = QDir::currentPath();
    if (GetParam() == sql::Backend::Sqlite) {
        ASSERT_TRUE(QDir(home.path()).mkpath(u"data"_s));
        ASSERT_TRUE(QFile::link(settings.database, home.filePath(u"data/demo.sqlite3"_s)));
        QDir::setCurrent(home.path());
        demo->store.connection = { {}, u"demo"_s, {}, {}, u"sqlite"_s };
    } else {
        demo->store.connection = { settings.server, settings.database, settings.user,
            settings.password, u"postgresql"_s };
    }
    sql::Connection *before = demo->store.sharedConnection.get();
    demo->store.sharedConnection->close();
    demo->store.connectedFlag = u"noo"_s;
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(demo->store.connectedFlag, u"yess"_s);
    EXPECT_NE(demo->store.sharedConnection.get(), before);
    EXPECT_EQ(grid->model()->rowCount(), rows);
    EXPECT_TRUE(prompter.empty()) << prompter.last().text.toStdString();
    QDir::setCurrent(previousFolder);
}

INSTANTIATE_TEST_SUITE_P(Backends, GridEditorTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
