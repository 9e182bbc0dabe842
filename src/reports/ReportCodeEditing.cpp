#include "reports/ReportCodeEditing.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/StoredCode.h"
#include "core/SystemText.h"
#include "platform/script/Engine.h"
#include "platform/script/Error.h"
#include "reports/ReportMessages.h"

namespace reports {

using namespace Qt::StringLiterals;

namespace {

constexpr core::TextKey kPageTooLong[ReportCodeEditing::kPages] = { core::TextKey::TextTooLong,
    core::TextKey::CodePage2TooLong, core::TextKey::CodePage3TooLong,
    core::TextKey::CodePage4TooLong, core::TextKey::TextTooLong };

int lineCount(const QString &text)
{
    return int(text.count(u'\n')) + 1;
}

} // namespace

ReportCodeEditing::ReportCodeEditing(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

std::optional<QList<ReportCodeEditing::Choice>> ReportCodeEditing::reports()
{
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::ConnectionFailed));
        return std::nullopt;
    }
    const sql::Result<QList<core::ReportRow>> rows
        = core::Directory(*m_store.sharedConnection).shownReports();
    if (!rows) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::ConnectionFailed) + u"\n\n"_s + rows.error().message);
        return std::nullopt;
    }
    QList<Choice> choices;
    for (const core::ReportRow &row : rows.value())
        choices << Choice { row.number, row.name.trimmed() };
    return choices;
}

std::optional<ReportCodeEditing::Code> ReportCodeEditing::load(qint64 number)
{
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::ConnectionFailed));
        return std::nullopt;
    }
    const sql::Result<std::optional<core::ReportRow>> row
        = core::Directory(*m_store.sharedConnection).report(number);
    if (!row) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::ConnectionFailed) + u"\n\n"_s + row.error().message);
        return std::nullopt;
    }
    if (!row.value()) {
        m_prompter.information(core::standardTitle(), reportGoneText());
        return std::nullopt;
    }
    Code code;
    code.scriptPanel = row.value()->scriptPanel.value_or(QString()).trimmed() == u"是"_s;
    for (int page = 0; page < kPages; ++page)
        code.pages[page] = core::storedcode::fromStored(row.value()->codePages[page]);
    return code;
}

QString ReportCodeEditing::counterText(int page, const QString &text)
{
    return u"当前页(代码第%1页)字符数：%2/最大字符数4000"_s.arg(page).arg(text.size());
}

ReportCodeEditing::SaveOutcome ReportCodeEditing::save(qint64 number, const Code &code)
{
    const QString title = core::standardTitle();
    for (int page = 0; page < kPages; ++page) {
        if (!core::storedcode::fitsTyped(code.pages.value(page))) {
            m_prompter.information(title, core::text(kPageTooLong[page]));
            return SaveOutcome::TooLong;
        }
    }
    QStringList stored;
    for (int page = 0; page < kPages; ++page) {
        if (!core::storedcode::fitsStored(code.pages.value(page))) {
            m_prompter.information(title, storedPageTooLongText(page + 1));
            return SaveOutcome::TooLong;
        }
        stored << core::storedcode::toStored(code.pages.value(page));
    }
    if (!m_store.sharedConnection) {
        m_prompter.error(title, core::text(core::TextKey::GeneralError));
        return SaveOutcome::Failed;
    }
    const sql::Result<qint64> updated = core::Directory(*m_store.sharedConnection)
                                            .saveReportCode(number, code.scriptPanel, stored);
    if (!updated) {
        m_prompter.error(
            title, core::text(core::TextKey::GeneralError) + u"\n\n"_s + updated.error().message);
        return SaveOutcome::Failed;
    }
    if (updated.value() == 0) {
        m_prompter.information(title, reportCodeNotSavedText());
        return SaveOutcome::NotFound;
    }
    m_prompter.information(title, core::text(core::TextKey::ReportCodeSaved));
    return SaveOutcome::Saved;
}

std::optional<ReportCodeEditing::CompileProblem> ReportCodeEditing::compileCheck(
    const QStringList &pages)
{
    // As the report runs it: the pages one after the other, as the body of
    // Mycode168. Line 1 is the Sub line.
    QStringList texts;
    for (int page = 0; page < kPages; ++page)
        texts << QString(pages.value(page)).replace(u"\r\n"_s, u"\n"_s);
    const QString wrapped = u"Sub Mycode168 \n"_s + texts.join(u'\n') + u"\n End Sub"_s;
    try {
        script::Engine engine;
        engine.addCode(wrapped);
    } catch (const script::Error &error) {
        CompileProblem problem;
        problem.description = error.description();
        int line = std::max(error.line() - 1, 1);
        for (int page = 0; page < kPages; ++page) {
            const int lines = lineCount(texts.at(page));
            if (line <= lines || page == kPages - 1) {
                problem.page = page + 1;
                problem.line = std::min(line, lines);
                break;
            }
            line -= lines;
        }
        return problem;
    }
    return std::nullopt;
}

QString ReportCodeEditing::problemText(const CompileProblem &problem)
{
    return u"代码第%1页第%2行：%3"_s.arg(problem.page).arg(problem.line).arg(problem.description);
}

} // namespace reports
