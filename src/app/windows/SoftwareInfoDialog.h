#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;

namespace core {
class Prompter;
class Store;
} // namespace core

namespace app {

// "软件信息设置": edits the one row of logininfo (software name, sign-in
// title, no-permission text). Sign-in copies them to the switch sheet later.
class SoftwareInfoDialog : public QDialog
{
    Q_OBJECT

public:
    SoftwareInfoDialog(core::Store &store, core::Prompter &prompter, QWidget *parent = nullptr);

    // Reconnects when needed and shows the stored texts. False (with the
    // connection-failure message) when they cannot be read.
    bool load();
    // Writes the three texts (bound values: a quote is kept as typed).
    bool save();

private:
    core::Store &m_store;
    core::Prompter &m_prompter;
    QLineEdit *m_text1;
    QPlainTextEdit *m_text2;
    QPlainTextEdit *m_text3;
};

} // namespace app
