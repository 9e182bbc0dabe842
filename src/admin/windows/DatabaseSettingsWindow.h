#pragma once

#include "admin/DatabaseSettingsRules.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace core {
class OverrideSheets;
}

namespace admin {

class DatabaseSetup;

// "数据库设置": the connection parameters, the demo-database choice and the
// backend. The buttons save or initialise through `setup`; `overrides` gives
// the table-override sheets for each initialisation.
class DatabaseSettingsWindow : public QDialog
{
    Q_OBJECT

public:
    using OverridesFactory = std::function<std::unique_ptr<core::OverrideSheets>()>;

    DatabaseSettingsWindow(
        DatabaseSetup &setup, OverridesFactory overrides, QWidget *parent = nullptr);

    DatabaseFields fields() const;
    void setFields(const DatabaseFields &fields);

private:
    void updateForBackend();

    DatabaseSetup &m_setup;
    OverridesFactory m_overrides;

    QComboBox *m_backend;
    QLineEdit *m_text1, *m_text2, *m_text3, *m_text4;
    QCheckBox *m_check1;
};

} // namespace admin
