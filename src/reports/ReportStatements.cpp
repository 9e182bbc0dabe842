#include "reports/ReportStatements.h"

#include "core/Helpers.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/sql/Connection.h"
#include "reports/Presenter.h"
#include "reports/ReportMessages.h"
#include "reports/SheetFill.h"
#include "workbook/Workbook.h"

#include <cmath>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

const QString kPlaceholder = u"下拉框"_s;

// A target element as a whole number (the elements are numeric already).
int wholeNumber(const QString &text)
{
    return int(std::lround(text.trimmed().toDouble()));
}

} // namespace

ReportStatements::ReportStatements(
    core::Store &store, core::Prompter &prompter, Presenter &presenter)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
{ }

std::optional<QString> ReportStatements::substitute(
    const QString &statement, const QStringList &dropDowns)
{
    // Where the scanner is: apostrophes count only in plain text, so one in a
    // comment ("-- the year's rows") or a quoted name never turns a later
    // placeholder into an unquoted one.
    enum class Mode { Plain, Literal, LineComment, BlockComment, QuotedName, BracketName };
    QString out;
    out.reserve(statement.size());
    Mode mode = Mode::Plain;
    const auto at = [&](qsizetype i, QStringView text) {
        return QStringView(statement).mid(i, text.size()) == text;
    };
    for (qsizetype i = 0; i < statement.size();) {
        const QChar c = statement.at(i);
        switch (mode) {
        case Mode::Plain:
            if (c == u'\'') {
                mode = Mode::Literal;
            } else if (at(i, u"--")) {
                mode = Mode::LineComment;
            } else if (at(i, u"/*")) {
                out += u"/*"_s;
                i += 2;
                mode = Mode::BlockComment;
                continue;
            } else if (c == u'"') {
                mode = Mode::QuotedName;
            } else if (c == u'[') {
                mode = Mode::BracketName;
            }
            break;
        case Mode::Literal:
            // A doubled quote closes and reopens the literal: the state after
            // both is the same as before.
            if (c == u'\'')
                mode = Mode::Plain;
            break;
        case Mode::LineComment:
            if (c == u'\n' || c == u'\r')
                mode = Mode::Plain;
            break;
        case Mode::BlockComment:
            if (at(i, u"*/")) {
                out += u"*/"_s;
                i += 2;
                mode = Mode::Plain;
                continue;
            }
            break;
        case Mode::QuotedName:
            if (c == u'"')
                mode = Mode::Plain;
            break;
        case Mode::BracketName:
            if (c == u']')
                mode = Mode::Plain;
            break;
        }
        // Placeholders in comments stay as written: nothing typed reaches them.
        const bool inComment = mode == Mode::LineComment || mode == Mode::BlockComment;
        if (!inComment && i + kPlaceholder.size() < statement.size() && at(i, kPlaceholder)) {
            const QChar letter = statement.at(i + kPlaceholder.size());
            if (letter >= u'A' && letter <= u'E') {
                const QString value = dropDowns.value(letter.unicode() - u'A');
                if (mode == Mode::Literal) {
                    out += core::QuoteSql(value);
                } else if (isNumericText(value)) {
                    // Parentheses keep a signed number from joining a
                    // neighbouring minus into a comment ("10--5").
                    const QString number = value.trimmed();
                    out += (number.startsWith(u'-') || number.startsWith(u'+'))
                        ? u'(' + number + u')'
                        : number;
                } else {
                    return std::nullopt;
                }
                i += kPlaceholder.size() + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

bool ReportStatements::run(workbook::Workbook &book, const QStringList &dropDowns)
{
    core::ReportContext &report = m_store.report;
    const auto counts
        = [&](int n) { return !report.statements[n].isEmpty() && !report.targets[n].isEmpty(); };
    // The stored text, and below it what failed (the backend's message), so
    // a lost server is not taken for a wrong statement.
    const auto failed = [&](const QString &cause = {}) {
        // A cancelled build says so once, at its end.
        if (m_store.sharedConnection && m_store.sharedConnection->cancellation()->isCancelled())
            return false;
        m_prompter.error(core::standardTitle(),
            cause.isEmpty() ? statementErrorText() : statementErrorText() + u'\n' + cause);
        return false;
    };

    // Step 1: every statement that will run is substituted first.
    for (int n = 0; n < 4; ++n) {
        if (!counts(n))
            continue;
        const std::optional<QString> substituted = substitute(report.statements[n], dropDowns);
        if (!substituted)
            return failed();
        report.statements[n] = *substituted;
    }

    for (int n = 0; n < 4; ++n) {
        if (!counts(n))
            continue;
        const QStringList parts = QString(report.targets[n] + u",,"_s).split(u',');
        if (!isNumericText(parts.at(0)) || !isNumericText(parts.at(1))
            || !isNumericText(parts.at(2))) {
            m_prompter.plain(targetInvalidText(n + 1));
            m_presenter.setStatus({});
            return false;
        }
        m_presenter.step(u"正在运行第%1个sql语句…"_s.arg(n + 1));
        try {
            if (!m_store.sharedConnection)
                return failed();
            const int sheetNumber = wholeNumber(parts.at(0));
            book.setActiveSheet(sheetNumber);
            workbook::Worksheet sheet = book.sheet(sheetNumber);
            copyQueryResult(*m_store.sharedConnection, report.statements[n], {}, sheet,
                wholeNumber(parts.at(1)), wholeNumber(parts.at(2)));
            applyFillFixups(sheet, u"DA1"_s, report.statementDateColumns[n]);
            sheet.setActiveCell({ 1, 1 });
        } catch (const StatementFailed &e) {
            return failed(e.error.message);
        } catch (const workbook::Error &e) {
            return failed(e.message());
        }
    }
    return true;
}

} // namespace reports
