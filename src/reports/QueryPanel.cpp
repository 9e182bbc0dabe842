#include "reports/QueryPanel.h"

#include "core/Store.h"
#include "platform/sql/Connection.h"
#include "workbook/CellValue.h"

#include <QDateTime>

namespace reports {

using namespace Qt::StringLiterals;

namespace {

// How a value of the distinct query is listed: NULL as an empty entry,
// numbers in their shortest form, dates as yyyy-MM-dd.
QString listText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return workbook::formatNumber(value.toDouble());
    case QMetaType::QDate:
        return value.toDate().toString(u"yyyy-MM-dd"_s);
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        return time.toString(
            time.time() == QTime(0, 0) ? u"yyyy-MM-dd"_s : u"yyyy-MM-dd hh:mm:ss"_s);
    }
    default:
        return value.toString();
    }
}

} // namespace

void QueryPanel::show(const core::ReportContext &report)
{
    m_shown = true;
    m_title = report.reportName;
    m_dataSource = report.dataSource;
    for (DropDown &dropDown : m_dropDowns)
        dropDown.visible = false;
    // Captions: one without "," captions drop-down A alone; otherwise
    // element k captions drop-down k. Further elements are ignored.
    if (!report.queryPanelCaptions.isEmpty()) {
        const QStringList captions = report.queryPanelCaptions.split(u',');
        for (int k = 0; k < kDropDowns && k < captions.size(); ++k) {
            m_dropDowns[k].caption = captions.at(k);
            m_dropDowns[k].visible = true;
        }
    }
    const QStringList fields = report.queryPanelFields.split(u',');
    for (int k = 0; k < kDropDowns && k < fields.size(); ++k)
        m_dropDowns[k].field = fields.at(k);
    for (int k = 0; k < kDropDowns; ++k)
        changed(k);
}

void QueryPanel::hide()
{
    m_shown = false;
    for (int k = 0; k < kDropDowns; ++k)
        changed(k);
}

QStringList QueryPanel::texts() const
{
    QStringList result;
    for (const DropDown &dropDown : m_dropDowns)
        result << dropDown.text;
    return result;
}

QueryPanel::FillResult QueryPanel::open(int index, sql::Connection *connection, const QDate &today)
{
    DropDown &dropDown = m_dropDowns.at(index);
    FillResult result;
    if (!dropDown.text.isEmpty())
        return result; // filled once, while the text is empty

    dropDown.items.clear();
    dropDown.current = -1;
    const QString &caption = dropDown.caption;
    if (caption.contains(u"日期")) {
        for (int day = 0; day <= 1000; ++day)
            dropDown.items << today.addDays(-day).toString(u"yyyy-MM-dd"_s);
        result.fill = Fill::Dates;
    } else if (caption.contains(u"年 份")) {
        for (int year = 0; year <= 10; ++year)
            dropDown.items << QString::number(today.year() - year);
        result.fill = Fill::Years;
    } else if (caption.contains(u"月 份")) {
        for (int month = 1; month <= 12; ++month)
            dropDown.items << QString::number(month);
        result.fill = Fill::Months;
    } else if (caption.contains(u"日 期")) {
        for (int day = 1; day <= 31; ++day)
            dropDown.items << QString::number(day);
        result.fill = Fill::Days;
    } else {
        fillValues(index, connection, result);
    }

    // The fixed lists start with their choice; the values skip as many
    // entries as there are empty ones (a leading empty value is passed over).
    int choice = 0;
    if (result.fill == Fill::Values) {
        choice = int(std::count_if(dropDown.items.cbegin(), dropDown.items.cend(),
            [](const QString &item) { return item.isEmpty(); }));
    }
    if (choice < dropDown.items.size()) {
        dropDown.current = choice;
        dropDown.text = dropDown.items.at(choice);
    }
    changed(index);
    return result;
}

void QueryPanel::fillValues(int index, sql::Connection *connection, FillResult &result)
{
    result.fill = Fill::QueryFailed;
    const QString field = m_dropDowns.at(index).field.trimmed();
    if (!connection) {
        result.detail = u"没有打开数据库连接"_s;
        return;
    }
    if (field.isEmpty()) {
        result.detail = u"下拉框没有设置查询字段"_s;
        return;
    }
    // The field goes into the statement only as a column that one of the
    // source tables has, spelt as the catalogue spells it.
    const sql::Dialect &dialect = connection->dialect();
    QStringList tables;
    QString column;
    for (const QString &part : m_dataSource.split(u',')) {
        const QString table = part.trimmed();
        if (table.isEmpty())
            continue;
        const sql::Result<QStringList> columns = connection->columnNames(table);
        if (!columns) {
            result.detail = columns.error().message;
            return;
        }
        if (columns->isEmpty()) {
            result.detail = u"数据源中的表“%1”不存在"_s.arg(table);
            return;
        }
        tables << dialect.identifier(table);
        if (column.isEmpty()) {
            for (const QString &name : *columns) {
                if (name.compare(field, Qt::CaseInsensitive) == 0) {
                    column = name;
                    break;
                }
            }
        }
    }
    if (tables.isEmpty()) {
        result.detail = u"报表没有设置数据源"_s;
        return;
    }
    if (column.isEmpty()) {
        result.detail = u"数据源中没有字段“%1”"_s.arg(field);
        return;
    }
    const sql::Result<sql::RowSet> rows = connection->query(
        u"select distinct "_s + dialect.identifier(column) + u" from "_s + tables.join(u','));
    if (!rows) {
        result.detail = rows.error().message;
        return;
    }
    QStringList &items = m_dropDowns[index].items;
    for (const QVariantList &row : rows->rows)
        items << listText(row.value(0));
    result.fill = Fill::Values;
}

void QueryPanel::setText(int index, const QString &text)
{
    DropDown &dropDown = m_dropDowns.at(index);
    if (dropDown.text == text)
        return;
    dropDown.text = text;
    if (dropDown.current >= 0 && dropDown.items.value(dropDown.current) != text)
        dropDown.current = -1;
    changed(index);
}

void QueryPanel::choose(int index, int item)
{
    DropDown &dropDown = m_dropDowns.at(index);
    if (item < 0 || item >= dropDown.items.size()) {
        dropDown.current = -1;
    } else {
        dropDown.current = item;
        dropDown.text = dropDown.items.at(item);
    }
    changed(index);
}

void QueryPanel::addItem(int index, const QString &item, int position)
{
    DropDown &dropDown = m_dropDowns.at(index);
    if (position < 0 || position > dropDown.items.size())
        position = int(dropDown.items.size());
    dropDown.items.insert(position, item);
    if (dropDown.current >= position)
        ++dropDown.current;
    changed(index);
}

void QueryPanel::removeItem(int index, int position)
{
    DropDown &dropDown = m_dropDowns.at(index);
    if (position < 0 || position >= dropDown.items.size())
        return;
    dropDown.items.removeAt(position);
    if (dropDown.current == position)
        dropDown.current = -1;
    else if (dropDown.current > position)
        --dropDown.current;
    changed(index);
}

void QueryPanel::clear(int index)
{
    DropDown &dropDown = m_dropDowns.at(index);
    dropDown.items.clear();
    dropDown.current = -1;
    dropDown.text.clear();
    changed(index);
}

void QueryPanel::changed(int index)
{
    if (m_listener)
        m_listener(index);
}

} // namespace reports
