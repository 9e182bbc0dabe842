#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace reports {

// The logic of the report code editor ("编写生成报表的代码"): the reports
// it offers, the code of one report, the counter text, the save with its
// checks, and a compile check of the five pages with the program's script
// parser. Reports are read and written by their 序号, so two reports of the
// same name keep their own code. Messages go to the prompter with the
// standard title.
class ReportCodeEditing
{
public:
    static constexpr int kPages = 5;

    // One entry of Combo1.
    struct Choice
    {
        qint64 number = 0; // 序号
        QString name; // 报表名称
    };

    // A report's code as the editor shows it: five pages with "'" (not
    // "///"), trimmed, and the query-panel switch.
    struct Code
    {
        bool scriptPanel = false;
        QStringList pages = QStringList(kPages);
    };

    ReportCodeEditing(core::Store &store, core::Prompter &prompter);

    // The shown reports of existing categories, in tree order. A failure
    // shows the connection-failure text (error icon) and gives nullopt.
    std::optional<QList<Choice>> reports();
    // The code of report `number`. A failure shows the connection-failure
    // text; a report that is gone says so; both give nullopt.
    std::optional<Code> load(qint64 number);

    // "当前页(代码第N页)字符数：" + length + "/最大字符数4000" (page 1 … 5).
    static QString counterText(int page, const QString &text);

    enum class SaveOutcome {
        Saved,
        TooLong, // a page is too long (typed or stored); nothing written
        NotFound, // no report has that 序号 any more
        Failed, // the backend refused the update
    };
    // Writes the five pages and the switch to report `number` and shows the
    // outcome's message.
    SaveOutcome save(qint64 number, const Code &code);

    // The first error of the five pages compiled as the report runs them
    // (one procedure Mycode168, pages joined by line breaks).
    struct CompileProblem
    {
        int page = 0; // 1 … 5
        int line = 0; // line within the page, 1-based
        QString description;
    };
    static std::optional<CompileProblem> compileCheck(const QStringList &pages);
    // "代码第N页第M行：…" for the line under the editor.
    static QString problemText(const CompileProblem &problem);

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace reports
