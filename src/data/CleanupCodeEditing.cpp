#include "data/CleanupCodeEditing.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/StoredCode.h"
#include "core/SystemText.h"
#include "data/DataMessages.h"

namespace data {

using namespace Qt::StringLiterals;

CleanupCodeEditing::CleanupCodeEditing(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

std::optional<QList<CleanupCodeEditing::Choice>> CleanupCodeEditing::tables()
{
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::GeneralError));
        return std::nullopt;
    }
    const sql::Result<QList<core::DataTableRow>> rows
        = core::Directory(*m_store.sharedConnection).shownDataTables();
    if (!rows) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::GeneralError) + u"\n\n"_s + rows.error().message);
        return std::nullopt;
    }
    QList<Choice> choices;
    for (const core::DataTableRow &row : rows.value())
        choices << Choice { row.number, row.directoryName.value_or(QString()).trimmed(),
            row.tableFileName.value_or(QString()).trimmed() };
    return choices;
}

std::optional<CleanupCodeEditing::Code> CleanupCodeEditing::load(qint64 number)
{
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::GeneralError));
        return std::nullopt;
    }
    const sql::Result<std::optional<core::DataTableRow>> row
        = core::Directory(*m_store.sharedConnection).dataTable(number);
    if (!row || !row.value()) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::GeneralError)
                + (row ? QString() : u"\n\n"_s + row.error().message));
        return std::nullopt;
    }
    return Code { core::storedcode::fromStored(row.value()->uploadCode),
        core::storedcode::fromStored(row.value()->cleanupCode) };
}

QString CleanupCodeEditing::counterText(
    const QString &tableFileName, bool upload, const QString &text)
{
    return tableFileName
        + (upload ? u"上传时整理数据代码字符数："_s : u"日常手工整理数据代码字符数："_s)
        + QString::number(text.size()) + u"/最大字符数4000"_s;
}

CleanupCodeEditing::SaveOutcome CleanupCodeEditing::save(qint64 number, const Code &code)
{
    const QString title = core::standardTitle();
    if (!core::storedcode::fitsTyped(code.upload) || !core::storedcode::fitsTyped(code.manual)) {
        m_prompter.information(title, core::text(core::TextKey::TextTooLong));
        return SaveOutcome::TooLong;
    }
    if (!core::storedcode::fitsStored(code.upload) || !core::storedcode::fitsStored(code.manual)) {
        m_prompter.information(title, storedCodeTooLongText());
        return SaveOutcome::TooLong;
    }
    if (!m_store.sharedConnection) {
        m_prompter.error(title, core::text(core::TextKey::GeneralError));
        return SaveOutcome::Failed;
    }
    const sql::Result<qint64> updated
        = core::Directory(*m_store.sharedConnection)
              .saveCleanupCode(number, core::storedcode::toStored(code.upload),
                  core::storedcode::toStored(code.manual));
    if (!updated) {
        m_prompter.error(
            title, core::text(core::TextKey::GeneralError) + u"\n\n"_s + updated.error().message);
        return SaveOutcome::Failed;
    }
    if (updated.value() == 0) {
        m_prompter.information(title, cleanupCodeNotSavedText());
        return SaveOutcome::NotFound;
    }
    m_prompter.information(title, core::text(core::TextKey::CleanupCodeSaved));
    return SaveOutcome::Saved;
}

} // namespace data
