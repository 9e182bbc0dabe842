#include "data/CleanupScript.h"

#include "core/Directory.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"
#include "data/DataMessages.h"
#include "data/ScriptRunner.h"
#include "platform/sql/Transaction.h"

namespace data {

using namespace Qt::StringLiterals;

ActionOutcome CleanupScript::runManual(QString *detail)
{
    const core::CurrentTableContext &current = m_store.current;
    if (!m_store.user.modifyDataRange.covers(current.currentTableNumber)) {
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
        return ActionOutcome::Refused;
    }
    if (current.currentClosingStatus.trimmed() == u"已结账") {
        m_prompter.information(core::standardTitle(), messages::cleanupClosed());
        return ActionOutcome::Refused;
    }
    auto failed = [&](const QString &message) {
        if (detail)
            *detail = message;
        m_prompter.error(
            core::standardTitle(), core::text(core::TextKey::GeneralError) + u"\n\n"_s + message);
        return ActionOutcome::Failed;
    };
    if (!m_store.sharedConnection || !m_store.sharedConnection->isOpen())
        return failed(core::text(core::TextKey::ConnectionFailed));
    sql::Connection &connection = *m_store.sharedConnection;

    const sql::Result<std::optional<core::DataTableRow>> row
        = core::Directory(connection).dataTable(current.currentTable);
    if (!row)
        return failed(row.error().message);
    const QString code
        = row.value() && row.value()->cleanupCode ? row.value()->cleanupCode->trimmed() : QString();
    if (code.isEmpty()) {
        m_prompter.information(core::standardTitle(), messages::noManualScript());
        return ActionOutcome::Nothing;
    }

    QString problem;
    {
        sql::Result<sql::Transaction> transaction = sql::Transaction::begin(connection);
        if (!transaction)
            problem = transaction.error().message;
        else if (const std::optional<QString> error
            = ScriptRunner(connection, m_prompter).run(code))
            problem = *error;
        else if (const sql::Status committed = transaction->commit(); !committed)
            problem = committed.error().message;
    }
    // The transaction is rolled back before the message shows.
    if (!problem.isEmpty())
        return failed(problem);
    return ActionOutcome::Done;
}

} // namespace data
