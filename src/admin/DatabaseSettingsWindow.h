#pragma once

#include "admin/DatabaseSettingsRules.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace admin {

// "数据库设置": the connection parameters, the demo-database choice and the
// backend. Saving and initialising are done by whoever handles the signals.
class DatabaseSettingsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit DatabaseSettingsWindow(QWidget *parent = nullptr);

    DatabaseFields fields() const;
    void setFields(const DatabaseFields &fields);

Q_SIGNALS:
    void saveRequested();       // Command1 "修改参数设置"
    void initialiseRequested(); // Command2 "初始化数据表"

private:
    void updateForBackend();

    QComboBox *m_backend;
    QLineEdit *m_text1, *m_text2, *m_text3, *m_text4;
    QCheckBox *m_check1;
};

} // namespace admin
