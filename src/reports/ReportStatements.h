#pragma once

// The report's four SQL statements, each copied into the workbook at its
// target cell, after the template data and the report code.
//
// Placeholders "下拉框A" to "下拉框E" take the texts of the query panel's
// drop-downs A to E. No chosen or typed text can change a statement: inside a
// quoted literal the text goes in with its single quotes doubled; outside one
// only a number is accepted, and any other text ends the build with the
// statement error message.

#include <QString>
#include <QStringList>

#include <optional>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace workbook {
class Workbook;
}

namespace reports {

class Presenter;

class ReportStatements
{
public:
    ReportStatements(core::Store &store, core::Prompter &prompter, Presenter &presenter);

    // Runs statements 1 to 4 of store.report into `book`. `dropDowns` holds
    // the texts of drop-downs A to E (missing ones count as empty). Returns
    // true when all counted statements ran; false when the build ends here
    // (the message has been shown; the workbook keeps what was written).
    bool run(workbook::Workbook &book, const QStringList &dropDowns);

    // `statement` with its placeholders replaced as described above; nullopt
    // when a placeholder outside a literal gets a text that is not a number.
    static std::optional<QString> substitute(
        const QString &statement, const QStringList &dropDowns);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    Presenter &m_presenter;
};

} // namespace reports
