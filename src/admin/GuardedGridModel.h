#pragma once

#include <QIdentityProxyModel>

namespace core {
class Prompter;
}

namespace sql {
class RecordsetModel;
}

namespace admin {

class GridRules;

// A grid's view of a sql::RecordsetModel that asks GridRules first: a typed
// value is written as the rules decide (or refused with their text, an
// information box), a deletion is refused or asked about (Yes/No) before the
// row goes, and cells show what the rules say (a password mask). Database
// refusals (a duplicate name, a lost row) are shown in an error box with the
// backend's message. The source model and the rules must outlive this model.
class GuardedGridModel : public QIdentityProxyModel
{
public:
    GuardedGridModel(sql::RecordsetModel &source, GridRules &rules, core::Prompter &prompter,
        QObject *parent = nullptr);

    sql::RecordsetModel &recordset() const { return m_source; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Built from data(), so what the rules hide stays hidden (the proxy's own
    // version would read the source's values).
    QMap<int, QVariant> itemData(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

private:
    QVariant rowNumber(int row) const;

    sql::RecordsetModel &m_source;
    GridRules &m_rules;
    core::Prompter &m_prompter;
};

} // namespace admin
