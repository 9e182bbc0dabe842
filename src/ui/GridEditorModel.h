#pragma once

#include <QIdentityProxyModel>

namespace core {
class GridRules;
class Prompter;
} // namespace core

namespace sql {
class RecordsetModel;
}

namespace ui {

// What GridEditor shows over its sql::RecordsetModel. Without rules it
// passes everything through. With core::GridRules, a typed value is written
// as the rules decide (or refused with their text, an information box), a
// deletion is refused or asked about (Yes/No) row by row before the row
// goes, cells show what the rules say (a password mask, never by any role
// the stored value), and the rules hear of every change that reached the
// database. The source model, the prompter and the rules must outlive this
// model.
class GridEditorModel : public QIdentityProxyModel
{
public:
    GridEditorModel(
        sql::RecordsetModel &source, core::Prompter &prompter, QObject *parent = nullptr);

    sql::RecordsetModel &recordset() const { return m_source; }

    // Not owned; null for none.
    void setRules(core::GridRules *rules);
    core::GridRules *rules() const { return m_rules; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Built from data(), so what the rules hide stays hidden (the proxy's own
    // version would read the source's values).
    QMap<int, QVariant> itemData(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // With rules, stops at the first row they refuse or the user keeps.
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

private:
    QVariant rowNumber(int row) const;

    sql::RecordsetModel &m_source;
    core::Prompter &m_prompter;
    core::GridRules *m_rules = nullptr;
};

} // namespace ui
