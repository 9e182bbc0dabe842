#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace ui {
class CommandContext;
}

namespace data {

// 上传数据 (menu updata): pick a data table by its directory name (Combo3) and
// a mode (Combo4), press 上传 (Command1). The dialog stays open after an
// upload. An upload into the table open in the main window refreshes that
// window's field list and grid; other tables leave the main window as it is.
class UploadDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UploadDialog(ui::CommandContext &context, QWidget *parent = nullptr);

    QComboBox *tableBox() const { return m_tables; }
    QComboBox *modeBox() const { return m_modes; }
    QPushButton *uploadButton() const { return m_upload; }

    // Command1: uploads into the chosen table.
    void upload();

private:
    void load();

    ui::CommandContext &m_context;
    QComboBox *m_tables = nullptr;
    QComboBox *m_modes = nullptr;
    QPushButton *m_upload = nullptr;
};

} // namespace data
