#pragma once

// The query bar's "下载excel": the rows the query bar describes go into a new
// workbook (column names in row 1, rows from A2, the worksheet named after
// the data table's caption), handed to the user like a report.

#include "reports/Presenter.h"

#include <QString>
#include <QVariantList>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace reports {

struct DownloadRequest
{
    // The query bar's statement, as built for the current table, with its
    // values bound to the "?" marks.
    QString statement;
    QVariantList values;
    // The column list the statement selects ("*" or "a,b,c"); its names,
    // split at ",", make row 1.
    QString columnList;
    // The caption of the selected tree node: the worksheet's name.
    QString nodeCaption;
};

class RowDownload
{
public:
    enum class Outcome { Presented, NoPermission, Failed };

    RowDownload(core::Store &store, core::Prompter &prompter, Presenter &presenter);

    // Needs the user's backup range to cover store.current.currentTableNumber
    // (else the no-permission text is shown). Any failure after that (a
    // failing statement, a caption the spreadsheet refuses as a sheet name)
    // shows "excel报表设置出错，请检查修改！"; a file that cannot be written
    // shows the save failure.
    Outcome run(const DownloadRequest &request);

    // Whether the signed-in user may download the current table's rows
    // (tested before any statement is built).
    static bool permitted(const core::Store &store);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    Presenter &m_presenter;
};

} // namespace reports
