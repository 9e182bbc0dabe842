#include "admin/GuardedGridModel.h"

#include "admin/AdminMessages.h"
#include "admin/GridRules.h"
#include "core/Prompter.h"
#include "core/SystemText.h"
#include "platform/sql/RecordsetModel.h"

namespace admin {

using namespace Qt::StringLiterals;

GuardedGridModel::GuardedGridModel(
    sql::RecordsetModel &source, GridRules &rules, core::Prompter &prompter, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_source(source)
    , m_rules(rules)
    , m_prompter(prompter)
{
    setSourceModel(&source);
    m_source.setErrorHandler([this](const sql::Error &error) {
        m_prompter.error(core::standardTitle(), userSaveFailedText() + u"\n"_s + error.message);
    });
}

QVariant GuardedGridModel::rowNumber(int row) const
{
    if (m_source.isPending(row))
        return {};
    return m_source.value(row, m_source.columnIndex(u"序号"_s));
}

QVariant GuardedGridModel::data(const QModelIndex &index, int role) const
{
    const QVariant value = QIdentityProxyModel::data(index, role);
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return value;
    return m_rules.shown(m_source.columnNames().value(index.column()), value, role);
}

QMap<int, QVariant> GuardedGridModel::itemData(const QModelIndex &index) const
{
    return QAbstractItemModel::itemData(index);
}

bool GuardedGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString column = m_source.columnNames().value(index.column());
    const EditDecision decision = m_rules.decideEdit(rowNumber(index.row()), column, value);
    switch (decision.kind) {
    case EditDecision::Kind::Ignore:
        return false;
    case EditDecision::Kind::Refuse:
        m_prompter.information(core::standardTitle(), decision.refusal);
        return false;
    case EditDecision::Kind::Write:
        break;
    }
    if (!m_source.setData(mapToSource(index), decision.value, role))
        return false;
    m_rules.changed();
    return true;
}

bool GuardedGridModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    for (int r = row + count - 1; r >= row; --r) {
        const std::optional<QString> refusal = m_rules.deleteRefusal(rowNumber(r));
        if (refusal) {
            if (!refusal->isEmpty())
                m_prompter.information(core::standardTitle(), *refusal);
            return false;
        }
        QVariantMap values;
        for (int c = 0; c < m_source.columnCount(); ++c)
            values.insert(m_source.columnNames().value(c), m_source.value(r, c));
        if (!m_prompter.askYesNo(core::standardTitle(), m_rules.deleteQuestion(values)))
            return false;
        if (!m_source.removeRows(r, 1))
            return false;
        m_rules.changed();
    }
    return true;
}

} // namespace admin
