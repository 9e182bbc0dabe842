#include "data/windows/UploadDialog.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/Upload.h"
#include "data/windows/UploadProgress.h"
#include "ui/CommandContext.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace data {

using namespace Qt::StringLiterals;

namespace {

const QString kAuditColumns = u",上传人,审核状态,审核人,审核时间"_s;

} // namespace

UploadDialog::UploadDialog(ui::CommandContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
{
    setWindowTitle(u"上传数据"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);
    auto *layout = new QGridLayout(this);
    auto *tableLabel = new QLabel(u"数据表："_s, this);
    tableLabel->setObjectName(u"Label1"_s);
    m_tables = new QComboBox(this);
    m_tables->setObjectName(u"Combo3"_s);
    m_tables->setMinimumContentsLength(16);
    auto *modeLabel = new QLabel(u"上传方式："_s, this);
    modeLabel->setObjectName(u"Label2"_s);
    m_modes = new QComboBox(this);
    m_modes->setObjectName(u"Combo4"_s);
    m_upload = new QPushButton(u"上传"_s, this);
    m_upload->setObjectName(u"Command1"_s);
    layout->addWidget(tableLabel, 0, 0);
    layout->addWidget(m_tables, 0, 1);
    layout->addWidget(modeLabel, 1, 0);
    layout->addWidget(m_modes, 1, 1);
    layout->addWidget(m_upload, 2, 1, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_upload, &QPushButton::clicked, this, &UploadDialog::upload);
    load();
}

void UploadDialog::load()
{
    m_modes->clear();
    m_modes->addItems({ u"替换"_s, u"增加"_s });
    m_modes->setCurrentIndex(0);
    m_tables->clear();
    core::Store &store = m_context.store();
    if (!store.sharedConnection)
        return;
    const sql::Result<QList<core::DataTableRow>> rows
        = core::Directory(*store.sharedConnection).dataTables();
    if (!rows) {
        core::showQueryFailed(m_context.prompter(), rows.error().message);
        return;
    }
    QStringList names;
    for (const core::DataTableRow &row : rows.value())
        if (row.directoryName && !names.contains(*row.directoryName))
            names << *row.directoryName;
    m_tables->addItems(names);
    // The second entry, as the dialog always opened; the first when there is only one.
    m_tables->setCurrentIndex(names.size() > 1 ? 1 : 0);
}

void UploadDialog::upload()
{
    core::Store &store = m_context.store();
    if (!store.sharedConnection || m_tables->currentText().isEmpty())
        return;
    const sql::Result<QList<core::DataTableRow>> rows
        = core::Directory(*store.sharedConnection).dataTables();
    if (!rows) {
        core::showQueryFailed(m_context.prompter(), rows.error().message);
        return;
    }
    const auto chosen = std::find_if(rows->cbegin(), rows->cend(),
        [&](const auto &row) { return row.directoryName == m_tables->currentText(); });
    if (chosen == rows->cend() || !chosen->tableFileName)
        return;
    const UploadTarget target { *chosen->tableFileName, QString::number(chosen->number),
        chosen->closingStatus.value_or(QString()) };
    UploadProgress progress(this);
    UploadOptions options;
    options.mode = m_modes->currentText().trimmed();
    options.progress = [&progress](int done, int total) { return progress.progress(done, total); };
    const UploadResult result
        = Upload(store, m_context.prompter(), m_context.programFolder()).run(target, options);
    // The table open in the main window follows its new column names.
    if (result.outcome == UploadOutcome::Committed && target.table == store.current.currentTable
        && store.viewMode == core::viewmode::manageData) {
        store.current.currentFieldList = result.newFieldList + kAuditColumns;
        if (store.current.currentShownFieldList.isEmpty())
            m_context.refreshGrid();
    }
}

} // namespace data
