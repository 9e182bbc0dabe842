#include "data/windows/DataTableDirectoryEditor.h"

#include "core/SharedConnection.h"
#include "data/DataTableDirectory.h"
#include "data/windows/CleanupCodeEditor.h"
#include "ui/DirectoryEditorLayout.h"
#include "ui/GridEditor.h"
#include "ui/Metrics.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

#include <functional>

namespace data {

using namespace Qt::StringLiterals;

namespace {

const QString kGridStatement
    = u"select "
      u"序号,隶属一级菜单序号,数据表在目录中名称,数据表文件名,查看部分字段,排序,显示,默认打开行数,"
      u"上传excel名,上传工作表序号,上传方式,一次上传最大行数,报表数据是否要审核,设置日期格式的列,"
      u"设置数值格式的列,禁止上传时修改字段名 from datatable order by 序号"_s;

const QStringList kNotes = {
    u"说明：1、默认打开行数、一次上传最大行数建议设置100，设置过大运行会变慢。"_s,
    u"2、“报表数据是否要审核”输入要求：输入“是”或空，上传方式输入“替换”或“增加”。"_s,
    u"3、“设置日期和数值格式的列”输入要求：留空或输入大写字母(注意：A列是序号)，有多列用英文逗号分隔。"_s,
    u"4、上传的excel默认放在软件所在目录，如要放在软件的excel文件夹里，上传excel名的格式是：excel/excel名。"_s,
    u"5、查看部分字段要等上传数据后，再从字段挑选。如果上传时更改了字段名，查看部分字段也要及时更新。"_s,
};

// An editable drop-down that asks its owner to fill the list before the
// list opens.
class FillingComboBox : public QComboBox
{
public:
    FillingComboBox(std::function<void()> fill, QWidget *parent)
        : QComboBox(parent)
        , m_fill(std::move(fill))
    { }

    void showPopup() override
    {
        m_fill();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_fill;
};

} // namespace

DataTableDirectoryEditor::DataTableDirectoryEditor(
    core::Store &store, core::Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_prompter(prompter)
{
    auto *layout
        = new ui::DirectoryEditorLayout(this, u"DataTableDirectoryEditor"_s, u"数据表目录设置"_s);
    auto *command1 = layout->addButton(u"Command1"_s, u"增加数据表"_s);
    auto *command2 = layout->addButton(u"Command2"_s, u"数据整理代码编辑器"_s);
    layout->bar()->addStretch(1);
    m_combo1 = new FillingComboBox([this] { fillCombo(); }, this);
    m_combo1->setObjectName(u"Combo1"_s);
    m_combo1->setEditable(true);
    m_combo1->setInsertPolicy(QComboBox::NoInsert);
    m_combo1->setMinimumWidth(ui::twips(2600, this));
    layout->bar()->addWidget(m_combo1);
    auto *command3 = layout->addButton(u"Command3"_s, u"修改字段数据类型"_s);

    m_grid = new ui::GridEditor(store, prompter, this);
    m_grid->setEditSwitches(false, false, true);
    m_grid->setLockedColumns({ u"数据表文件名"_s });
    layout->addWidget(m_grid, 1);
    layout->addNotes(kNotes);
    setFixedSize(ui::twips(9960, this), ui::twips(6735, this));
    connect(command1, &QPushButton::clicked, this, &DataTableDirectoryEditor::addDataTable);
    connect(command2, &QPushButton::clicked, this, &DataTableDirectoryEditor::openCleanupEditor);
    connect(command3, &QPushButton::clicked, this, &DataTableDirectoryEditor::changeFieldTypes);
}

bool DataTableDirectoryEditor::loadRows()
{
    if (!core::SharedConnection::ReconnectIfNeeded(m_store, m_prompter))
        return false;
    return m_grid->load(kGridStatement, u"datatable"_s);
}

void DataTableDirectoryEditor::addDataTable()
{
    if (DataTableDirectory(m_store, m_prompter).addDataTable())
        m_grid->reload();
}

void DataTableDirectoryEditor::openCleanupEditor()
{
    CleanupCodeEditor editor(m_store, m_prompter, this);
    if (editor.loadTables())
        editor.exec();
}

void DataTableDirectoryEditor::fillCombo()
{
    if (!m_combo1->currentText().isEmpty())
        return;
    const auto entries = DataTableDirectory(m_store, m_prompter).comboEntries();
    if (!entries)
        return;
    m_combo1->clear();
    m_combo1->addItems(entries.value());
    m_combo1->setCurrentIndex(0);
}

void DataTableDirectoryEditor::changeFieldTypes()
{
    (void)DataTableDirectory(m_store, m_prompter).changeFieldTypes(m_combo1->currentText());
}

} // namespace data
