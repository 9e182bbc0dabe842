#include "ui/GridEditor.h"
#include "core/GridRules.h"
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

// Rules over onemenu: 分类名称 shows masked; 排序 takes digits only (blanks
// trimmed, empty ignored); the first row may not go; every other row is asked
// about by its name.
class CategoryRules : public core::GridRules
{
public:
    explicit CategoryRules(qint64 keptRow)
        : m_keptRow(keptRow)
    { }

    core::EditDecision decideEdit(
        const QVariant &, const QString &column, const QVariant &typed) override
    {
        if (column != u"排序")
            return core::EditDecision::write(typed);
        const QString text = typed.toString().trimmed();
        if (text.isEmpty())
            return core::EditDecision::ignore();
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok)
            return core::EditDecision::refuse(u"排序只收数字"_s);
        return core::EditDecision::write(number);
    }
    std::optional<QString> deleteRefusal(const QVariant &rowNumber) override
    {
        if (rowNumber.toLongLong() == m_keptRow)
            return u"第一行留着"_s;
        return std::nullopt;
    }
    QString deleteQuestion(const QVariantMap &row) const override
    {
        return u"删除“%1”？"_s.arg(row.value(u"分类名称"_s).toString());
    }
    QVariant shown(const QString &column, const QVariant &value, int role) const override
    {
        if (column != u"分类名称")
            return value;
        return role == Qt::DisplayRole ? QVariant(u"***"_s) : QVariant(QString());
    }
    void changed() override { ++changes; }
    QString writeFailedText() const override { return u"没有存上："_s; }

    int changes = 0;

private:
    qint64 m_keptRow;
};

// With rules every typed value, deletion and shown cell goes through them;
// a database refusal is shown with their text.
TEST_P(GridEditorTest, RulesDecideWritesDeletionsAndWhatCellsShow)
{
    TB_OPEN_DEMO_STORE(demo, GetParam());
    testsupport::RecordingPrompter prompter;
    const qint64 first = demo->scalar(u"select min(序号) from onemenu"_s).toLongLong();
    CategoryRules rules(first);
    ui::GridEditor grid(demo->store, prompter);
    grid.setRules(&rules);
    grid.setEditSwitches(false, true, true);
    ASSERT_TRUE(grid.load(u"select * from onemenu order by 序号"_s, u"onemenu"_s));
    QAbstractItemModel *model = grid.model();
    const int name = grid.recordset()->columnIndex(u"分类名称"_s);
    const int order = grid.recordset()->columnIndex(u"排序"_s);

    const QModelIndex masked = model->index(0, name);
    EXPECT_EQ(masked.data(Qt::DisplayRole).toString(), u"***"_s);
    EXPECT_EQ(masked.data(Qt::EditRole).toString(), QString());
    const QString stored = grid.recordset()->value(0, name).toString();
    for (const QVariant &value : model->itemData(masked))
        EXPECT_NE(value.toString(), stored) << "the stored value by no role";

    const struct
    {
        const char *name;
        QString typed;
        bool written;
        QString message; // information box; empty for none
        int stored;
    } edits[] = {
        { "trimmed and written", u" 7 "_s, true, {}, 7 },
        { "refused with the rules' text", u"七"_s, false, u"排序只收数字"_s, 7 },
        { "empty: nothing, silently", u""_s, false, {}, 7 },
        { "written again", u"8"_s, true, {}, 8 },
    };
    for (const auto &e : edits) {
        prompter.clear();
        const int changesBefore = rules.changes;
        EXPECT_EQ(model->setData(model->index(0, order), e.typed), e.written) << e.name;
        EXPECT_EQ(rules.changes, changesBefore + (e.written ? 1 : 0)) << e.name;
        if (e.message.isEmpty()) {
            EXPECT_TRUE(prompter.empty()) << e.name;
        } else {
            ASSERT_EQ(prompter.messages().size(), 1) << e.name;
            EXPECT_EQ(prompter.last().kind, Kind::Information) << e.name;
            EXPECT_EQ(prompter.last().text, e.message) << e.name;
        }
        EXPECT_EQ(
            demo->scalar(u"select 排序 from onemenu where 序号=?"_s, { first }).toInt(), e.stored)
            << e.name;
    }

    // The Delete key over the first two rows: the second is asked about by
    // its name and goes, the first is refused with the rules' text.
    const int before = demo->scalar(u"select count(*) from onemenu"_s).toInt();
    const QString secondName = grid.recordset()->value(1, name).toString();
    prompter.clear();
    prompter.queueAnswers({ true });
    selectRows(grid, { 0, 1 });
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Delete);
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(prompter.messages().at(0).kind, Kind::Question);
    EXPECT_EQ(prompter.messages().at(0).text, u"删除“%1”？"_s.arg(secondName));
    EXPECT_EQ(prompter.messages().at(1).kind, Kind::Information);
    EXPECT_EQ(prompter.messages().at(1).text, u"第一行留着"_s);
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu"_s).toInt(), before - 1);
    EXPECT_EQ(demo->scalar(u"select count(*) from onemenu where 序号=?"_s, { first }).toInt(), 1);

    // A write the database refuses.
    prompter.clear();
    demo->exec(u"drop table onemenu"_s);
    EXPECT_FALSE(model->setData(model->index(0, order), u"9"_s));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.last().kind, Kind::Error);
    EXPECT_TRUE(prompter.last().text.startsWith(u"没有存上：\n"_s))
        << prompter.last().text.toStdString();
    grid.setRules(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, GridEditorTest,
    ::testing::Values(sql::Backend::Sqlite, sql::Backend::Postgresql),
    [](const auto &testInfo) { return testsupport::backendTestName(testInfo.param); });

} // namespace
