#include "reports/ReportCode.h"

#include "core/Prompter.h"
#include "core/ScriptDatabaseProvider.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "platform/script/Engine.h"
#include "platform/sql/Connection.h"
#include "reports/ComboHost.h"
#include "reports/Presenter.h"
#include "reports/QueryPanel.h"
#include "reports/SheetFill.h"
#include "workbook/Workbook.h"

#include <cmath>
#include <optional>

namespace reports {

using namespace Qt::StringLiterals;

QString codeErrorText()
{
    return u"生成报表的代码错误，请在报表代码编辑器中修改！"_s;
}

QString cellAddressErrorText()
{
    return u"生成报表代码中的表数、行数、列数不正确！"_s;
}

namespace {

// MsgBox of the report code through the program's message boxes.
int showMessage(core::Prompter &prompter, const QString &prompt, int buttons, const QString &title)
{
    constexpr int vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7;
    constexpr int vbOKCancel = 1, vbYesNoCancel = 3, vbYesNo = 4;
    constexpr int vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64;
    const int choice = buttons & 0x0F;
    const int icon = buttons & 0x70;
    if (choice == vbYesNo || choice == vbYesNoCancel)
        return prompter.askYesNo(title, prompt) ? vbYes : vbNo;
    if (choice == vbOKCancel)
        return prompter.askYesNo(title, prompt) ? vbOK : vbCancel;
    if (icon == vbCritical)
        prompter.error(title, prompt);
    else if (icon == vbQuestion || icon == vbExclamation || icon == vbInformation)
        prompter.information(title, prompt);
    else
        prompter.plain(prompt);
    return vbOK;
}

// A whole number from a reportcode address column: NULL or a text that is
// not a number gives none. Fractions round half to even, as the spreadsheet
// rounds an index.
std::optional<int> addressNumber(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    const QString text = value.toString();
    if (!isNumericText(text))
        return std::nullopt;
    const double number = std::nearbyint(text.trimmed().toDouble());
    if (!std::isfinite(number) || std::abs(number) > 2147483647.0)
        return std::nullopt;
    return int(number);
}

// 数据 as the cell gets it.
workbook::CellValue cellValue(const QVariant &value)
{
    if (value.isNull())
        return {};
    const QString text = value.toString();
    if (isNumericText(text))
        return workbook::CellValue::number(text.trimmed().toDouble());
    if (text.isEmpty())
        return {};
    return workbook::CellValue::text(text);
}

} // namespace

ReportCode::ReportCode(
    core::Store &store, core::Prompter &prompter, Presenter &presenter, QueryPanel &panel)
    : m_store(store)
    , m_prompter(prompter)
    , m_presenter(presenter)
    , m_panel(panel)
{ }

ReportCode::RunResult ReportCode::run()
{
    if (!m_store.sharedConnection)
        return { RunOutcome::LoadFailed, u"没有打开数据库连接"_s };
    sql::Connection &db = *m_store.sharedConnection;
    const sql::Result<qint64> emptied = db.execute(u"delete from reportcode"_s);
    if (!emptied)
        return { RunOutcome::LoadFailed, emptied.error().message };

    script::Engine engine;
    // Cancelling the connection (a deadline, the cancel button of the
    // progress window) interrupts the report code too.
    const sql::Cancellation::Registration stop
        = sql::Cancellation::onCancel(db.cancellation(), [&engine] { engine.interrupt(); });
    engine.setPoll([cancellation = db.cancellation()] { return cancellation->poll(); });
    for (int k = 0; k < QueryPanel::kDropDowns; ++k)
        engine.addObject(u"Combo%1"_s.arg(k + 1), std::make_shared<ComboHost>(m_panel, k));
    engine.setDatabaseProvider(std::make_shared<core::ScriptDatabaseProvider>(db));
    core::Prompter &prompter = m_prompter;
    engine.dialogs().messageBox
        = [&prompter](const QString &prompt, int buttons, const QString &title) {
              return showMessage(prompter, prompt, buttons, title);
          };

    try {
        engine.addCode(script::Engine::wrapAsProcedure(m_store.report.reportCode));
    } catch (const script::Error &error) {
        return { RunOutcome::LoadFailed, error.message() };
    }
    try {
        engine.run(u"Mycode168"_s);
    } catch (const script::Error &error) {
        return { RunOutcome::RunFailed, error.message() };
    }
    return {};
}

ReportCode::CellResult ReportCode::writeCells(workbook::Workbook &book)
{
    CellResult result;
    if (!m_store.sharedConnection)
        return { CellOutcome::Failed, 0, u"没有打开数据库连接"_s };
    // In the order the rows were added: 序号 is the table's identity key.
    const sql::Result<sql::RowSet> rows
        = m_store.sharedConnection->query(u"SELECT * from reportcode order by 序号"_s);
    if (!rows)
        return { CellOutcome::Failed, 0, rows.error().message };
    for (int i = 0; i < rows->rows.size(); ++i) {
        const std::optional<int> sheet = addressNumber(rows->value(i, u"表数"_s));
        const std::optional<int> row = addressNumber(rows->value(i, u"行数"_s));
        const std::optional<int> column = addressNumber(rows->value(i, u"列数"_s));
        if (!sheet || !row || !column) {
            result.outcome = CellOutcome::BadRow;
            result.detail = u"reportcode 第%1行的表数、行数或列数不是数字"_s.arg(i + 1);
            return result;
        }
        try {
            book.setActiveSheet(*sheet);
            book.sheet(*sheet).setCell(*row, *column, cellValue(rows->value(i, u"数据"_s)));
        } catch (const workbook::Error &error) {
            result.outcome = CellOutcome::Failed;
            result.detail = error.message();
            return result;
        }
        ++result.written;
    }
    return result;
}

ReportCode::Outcome ReportCode::runInReport(workbook::Workbook &book, bool severalSources)
{
    const RunResult ran = run();
    if (ran.outcome == RunOutcome::LoadFailed)
        return Outcome::SettingsError;
    if (ran.outcome == RunOutcome::RunFailed) {
        // A cancelled build says so once, at its end.
        if (!m_store.sharedConnection->cancellation()->isCancelled())
            m_prompter.error(core::standardTitle(), codeErrorText());
        return Outcome::EndedOpen;
    }
    m_presenter.step(u"正在写入报表代码生成的数据…"_s);
    const CellResult written = writeCells(book);
    if (written.outcome == CellOutcome::BadRow && !severalSources)
        m_prompter.information(core::standardTitle(), cellAddressErrorText());
    return written.outcome == CellOutcome::Written ? Outcome::Done : Outcome::EndedOpen;
}

} // namespace reports
