#pragma once

#include "core/Store.h"
#include "testsupport/RecordingPresenter.h"
#include "testsupport/RecordingPrompter.h"
#include "testsupport/TemporaryHome.h"
#include "workbook/Workbook.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace reportstest {

// A program folder made from dist/ (with the demo templates), a copy of the
// demo database as the shared connection, a user who may see everything, a
// recording prompter and presenter.
class ReportFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    sql::Connection &db() { return *store.sharedConnection; }
    // Runs a statement that must succeed.
    void exec(const QString &statement, const QVariantList &values = {});
    // Adds a twomenu row with the seed reports' defaults overridden by
    // `values` (column → value); returns its 序号.
    QString addReport(const QString &name, const QMap<QString, QVariant> &values);
    // Writes a template workbook with `sheets` worksheets below the program
    // folder; `headings` go into row 1 of the given sheet numbers. Returns the
    // name as the directory holds it (报表模板/<file>).
    QString writeTemplate(const QString &file, int sheets, const QMap<int, QStringList> &headings);
    // The n-th presented workbook, read back.
    workbook::Workbook presented(int n = 0);

    std::unique_ptr<testsupport::TemporaryHome> home;
    core::Store store;
    testsupport::RecordingPrompter prompter;
    QTemporaryDir output;
    std::unique_ptr<testsupport::RecordingPresenter> presenter;
};

} // namespace reportstest
