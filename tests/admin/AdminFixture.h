#pragma once

#include "core/SettingsWorkbooks.h"
#include "core/Store.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "testsupport/TestDatabase.h"
#include "ui/GridEditor.h"

#include <QAbstractItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace core {
class GridRules;
}

namespace sql {
class RecordsetModel;
}

namespace admintest {

// A program folder and a database with the schema and its seed rows (the user
// test/3917 holding every right), reached through the server entry
// "server1": a SQLite database of the folder, or a fresh database on the
// PostgreSQL test cluster. Users sign in through the real sign-in sequence.
class AdminFixture : public ::testing::TestWithParam<sql::Backend>
{
protected:
    void SetUp() override;

    static constexpr const char16_t *kMachineCode = u"A1B2C3D4E5F6A7B8C9D0";

    // Signs in through the sign-in sequence with a fresh prompter; true when
    // signed in. The store's shared connection is then that user's.
    bool signIn(const QString &user, const QString &password);
    // Signs in as test/3917 and clears the prompter; fails the test otherwise.
    void signInAsTest();

    // A checking connection of its own.
    sql::Connection &check() { return *m_check; }
    QVariant scalar(const QString &statement, const QVariantList &values = {});
    void exec(const QString &statement, const QVariantList &values = {});

    testsupport::TemporaryHome home;
    core::Store store;
    testsupport::RecordingPrompter prompter;
    core::SettingsWorkbooks settings { store, prompter, home.path() };

private:
    std::unique_ptr<testsupport::TestDatabase> m_database;
    std::unique_ptr<sql::Connection> m_check;
};

// An AdminFixture with the grid of a rules-guarded table as its window
// builds it (a ui::GridEditor over the store's shared connection).
class GridFixture : public AdminFixture
{
protected:
    void TearDown() override;

    // Reads `table` (ordered by 序号) into a new grid that writes through
    // `rules`; adding rows when `allowAdd`, deleting and updating always.
    void loadGrid(core::GridRules &rules, const QString &table, bool allowAdd);

    std::unique_ptr<ui::GridEditor> grid;
    sql::RecordsetModel *recordset = nullptr;
    QAbstractItemModel *model = nullptr;
};

std::string backendName(const ::testing::TestParamInfo<sql::Backend> &testInfo);

} // namespace admintest
