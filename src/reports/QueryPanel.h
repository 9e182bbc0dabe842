#pragma once

// The query panel of a script report: the report's name as heading, up to
// five captioned drop-downs A to E and the button that generates the report.
// This class holds the panel's state and rules; QueryPanelWidget shows it.
//
// The main window owns one QueryPanel for the whole session: the drop-downs
// keep their lists, texts and captions across clicks and across reports.
// Hiding the panel clears nothing, so a drop-down that still holds a text
// chosen for an earlier report shows that text and that list for the next
// one, and is refilled only after the user empties its text. Report code
// sees the drop-downs as Combo1 to Combo5 (ComboHost) and the report
// statements take their texts.

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace core {
struct ReportContext;
}
namespace sql {
class Connection;
}

namespace reports {

// One drop-down with the caption of its label.
struct DropDown
{
    QString caption; // caption of its label (Label5 to Label9)
    QString field; // the field it offers values of
    QStringList items; // its list
    int current = -1; // index of the chosen item, -1 when the text is typed or empty
    QString text; // its text
    bool visible = false;
};

class QueryPanel
{
public:
    static constexpr int kDropDowns = 5;

    // How a drop-down's list was filled when it was opened.
    enum class Fill {
        Kept, // it held a text: list and text left as they are
        Dates, // caption holds 日期: 1001 dates, today first
        Years, // caption holds "年 份": this year and the ten before
        Months, // caption holds "月 份": 1 to 12
        Days, // caption holds "日 期": 1 to 31
        Values, // the distinct values of its field
        QueryFailed, // the field or source is unknown, or the query failed: empty list
    };
    struct FillResult
    {
        Fill fill = Fill::Kept;
        QString detail; // why the distinct values could not be read
    };

    // Lays the panel out for `report` (its 代码生成报表查询字段显示名称,
    // 代码生成报表查询字段, report name and 数据源): captions and fields by
    // position, the drop-downs with a caption shown, the others hidden.
    // Lists, texts and captions beyond the report's own stay as they were.
    void show(const core::ReportContext &report);
    // Hides the panel; nothing else changes.
    void hide();
    bool isShown() const { return m_shown; }
    // The heading (Label10): the report name.
    const QString &title() const { return m_title; }
    // The 数据源 the values of the drop-downs come from.
    const QString &dataSource() const { return m_dataSource; }

    // Drop-down A is 0, E is 4.
    const DropDown &dropDown(int index) const { return m_dropDowns.at(index); }
    // The texts of drop-downs A to E, for the report statements.
    QStringList texts() const;

    // The user opens drop-down `index`: while its text is empty the list is
    // filled by its caption (see Fill) and an entry chosen; a held text
    // keeps list and text. Distinct values come from `connection`; a field
    // that is not a column of the source tables, a missing connection or a
    // failing query leave the list empty and return QueryFailed (no
    // message). NULL values are listed as empty entries.
    FillResult open(
        int index, sql::Connection *connection, const QDate &today = QDate::currentDate());

    // The user types or the code assigns a text.
    void setText(int index, const QString &text);
    // Chooses item `item` (-1: none, the text is left as it is).
    void choose(int index, int item);
    // List changes made by report code; clear() empties the text as well.
    void addItem(int index, const QString &item, int position = -1);
    void removeItem(int index, int position);
    void clear(int index);

    // Called with the drop-down's index after every change of its state, so
    // a widget can show it.
    void setChangeListener(std::function<void(int)> listener) { m_listener = std::move(listener); }

private:
    void changed(int index);
    void fillValues(int index, sql::Connection *connection, FillResult &result);

    std::array<DropDown, kDropDowns> m_dropDowns;
    QString m_title;
    QString m_dataSource;
    bool m_shown = false;
    std::function<void(int)> m_listener;
};

} // namespace reports
