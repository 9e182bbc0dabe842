#include "ui/GridEditorModel.h"

#include "core/GridRules.h"
#include "core/Prompter.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"

namespace ui {

using namespace Qt::StringLiterals;

GridEditorModel::GridEditorModel(
    sql::RecordsetModel &source, core::Prompter &prompter, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_source(source)
    , m_prompter(prompter)
{
    setSourceModel(&source);
}

void GridEditorModel::setRules(core::GridRules *rules)
{
    if (m_rules == rules)
        return;
    beginResetModel();
    m_rules = rules;
    endResetModel();
}

QVariant GridEditorModel::rowNumber(int row) const
{
    if (m_source.isPending(row))
        return {};
    return m_source.value(row, m_source.columnIndex(u"序号"_s));
}

QVariant GridEditorModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = QIdentityProxyModel::data(index, role);
    if (!m_rules || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return value;
    return m_rules->shown(m_source.columnNames().value(index.column()), value, role);
}

QMap<int, QVariant> GridEditorModel::itemData(const QModelIndex &index) const
{
    return QAbstractItemModel::itemData(index);
}

bool GridEditorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_rules)
        return QIdentityProxyModel::setData(index, value, role);
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString column = m_source.columnNames().value(index.column());
    const core::EditDecision decision = m_rules->decideEdit(rowNumber(index.row()), column, value);
    switch (decision.kind) {
    case core::EditDecision::Kind::Ignore:
        return false;
    case core::EditDecision::Kind::Refuse:
        m_prompter.information(core::standardTitle(), decision.refusal);
        return false;
    case core::EditDecision::Kind::Write:
        break;
    }
    if (!m_source.setData(mapToSource(index), decision.value, role))
        return false;
    m_rules->changed();
    return true;
}

bool GridEditorModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (!m_rules)
        return QIdentityProxyModel::removeRows(row, count, parent);
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    for (int r = row + count - 1; r >= row; --r) {
        const std::optional<QString> refusal = m_rules->deleteRefusal(rowNumber(r));
        if (refusal) {
            if (!refusal->isEmpty())
                m_prompter.information(core::standardTitle(), *refusal);
            return false;
        }
        QVariantMap values;
        for (int c = 0; c < m_source.columnCount(); ++c)
            values.insert(m_source.columnNames().value(c), m_source.value(r, c));
        if (!m_prompter.askYesNo(core::standardTitle(), m_rules->deleteQuestion(values)))
            return false;
        if (!m_source.removeRows(r, 1))
            return false;
        m_rules->changed();
    }
    return true;
}

} // namespace ui
