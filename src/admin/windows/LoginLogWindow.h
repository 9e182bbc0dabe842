#pragma once

#include <QDialog>

class QLineEdit;
class QTableView;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace sql {
class RecordsetModel;
}

namespace admin {

// "登录查询": the newest 100 sign-ins, searchable by user name or a fragment
// of the sign-in time. Read-only.
class LoginLogWindow : public QDialog
{
    Q_OBJECT

public:
    LoginLogWindow(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    // Reconnects when needed and shows the newest entries. False when the
    // database cannot be reached (the message has been shown).
    bool openLog();
    // Shows the newest 100 entries whose user name or time text contains the
    // trimmed search text; "%" and "_" in it act as patterns.
    void search();

    sql::RecordsetModel *model() const { return m_model; }

private:
    void showRows(const QString &statement, const QVariantList &values);

    core::Store &m_store;
    core::Prompter &m_prompter;
    QLineEdit *m_text1;
    QTableView *m_grid;
    sql::RecordsetModel *m_model = nullptr;
};

} // namespace admin
