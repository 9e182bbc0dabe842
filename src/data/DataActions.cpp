#include "data/DataActions.h"

#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"

#include <QDateTime>

namespace data {

using namespace Qt::StringLiterals;

namespace {

// Rows whose 审核状态 is NULL or empty.
const QString kUnaudited = u"审核状态 is null or 审核状态=''"_s;

} // namespace

QString DataActions::currentQuery()
{
    return u"当前查询"_s;
}

QString DataActions::wholeTable()
{
    return u"全部"_s;
}

QString DataActions::timestamp()
{
    return QDateTime::currentDateTime().toString(u"yyyy/M/d H:mm:ss"_s);
}

bool DataActions::refuseWithout(bool granted)
{
    if (!granted)
        m_prompter.information(core::standardTitle(), m_store.settings.noPermissionText);
    return !granted;
}

ActionOutcome DataActions::audit(const QueryBarInput &input, const QString &scope)
{
    return changeAudit(true, input, scope);
}

ActionOutcome DataActions::unaudit(const QueryBarInput &input, const QString &scope)
{
    return changeAudit(false, input, scope);
}

ActionOutcome DataActions::changeAudit(
    bool audited, const QueryBarInput &input, const QString &scope)
{
    const core::CurrentTableContext &current = m_store.current;
    if (refuseWithout(m_store.user.auditRange.covers(current.currentTableNumber)))
        return ActionOutcome::Refused;
    if (current.currentClosingStatus.trimmed() == u"已结账") {
        m_prompter.information(core::standardTitle(),
            audited ? u"已结账，不能进行审核操作！"_s : u"已结账，不能进行取消审核的操作！"_s);
        return ActionOutcome::Refused;
    }
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::AuditFailed));
        return ActionOutcome::Failed;
    }
    sql::Connection &connection = *m_store.sharedConnection;
    const bool whole = scope == wholeTable();
    if (!whole && scope != currentQuery())
        return ActionOutcome::Nothing;

    QString statement = u"Update "_s + connection.dialect().identifier(current.currentTable)
        + (audited ? u" set 审核状态='已审核',审核人=?,审核时间=?"_s
                   : u" set 审核状态='',审核人=?,审核时间=?"_s);
    if (!whole) {
        const SelectionResult built
            = QueryBar::build(connection, current.currentTable, input, SelectionKind::Change);
        if (built.state == SelectionResult::State::NoStatement)
            return ActionOutcome::Nothing;
        if (built.state == SelectionResult::State::Failed) {
            m_prompter.error(core::standardTitle(),
                core::text(core::TextKey::AuditFailed) + u"\n\n"_s + built.error.message);
            return ActionOutcome::Failed;
        }
        if (!built.selection.isEmpty())
            statement += u" where "_s + built.selection.where();
    }
    sql::Result<qint64> done
        = connection.execute(statement, { m_store.user.userName, timestamp() });
    if (!done) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::AuditFailed) + u"\n\n"_s + done.error().message);
        return ActionOutcome::Failed;
    }
    const core::TextKey message = audited ? core::TextKey::AuditDone
        : whole                           ? core::TextKey::UnauditAllDone
                                          : core::TextKey::UnauditQueryDone;
    m_prompter.information(core::standardTitle(), core::text(message));
    return ActionOutcome::Done;
}

ActionOutcome DataActions::closeTable()
{
    return setClosing(true);
}

ActionOutcome DataActions::reopenTable()
{
    return setClosing(false);
}

ActionOutcome DataActions::setClosing(bool closed)
{
    if (refuseWithout(m_store.user.closingRange.covers(m_store.current.currentTableNumber)))
        return ActionOutcome::Refused;
    sql::Result<qint64> done = sql::Error { u"数据库未连接。"_s, {} };
    if (m_store.sharedConnection)
        done = m_store.sharedConnection->execute(closed
                ? u"Update datatable set 结账状态='已结账' where 序号=?"_s
                : u"Update datatable set 结账状态='' where 序号=?"_s,
            { m_store.current.currentTableNumber.toLongLong() });
    if (!done) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::ClosingFailed) + u"\n\n"_s + done.error().message);
        return ActionOutcome::Failed;
    }
    m_store.current.currentClosingStatus = closed ? u"已结账"_s : QString();
    m_prompter.information(core::standardTitle(), closed ? u"已结账！"_s : u"已取消结账！"_s);
    return ActionOutcome::Done;
}

ActionOutcome DataActions::deleteRows(const QueryBarInput &input, const QString &scope)
{
    const core::CurrentTableContext &current = m_store.current;
    if (refuseWithout(m_store.user.modifyDataRange.covers(current.currentTableNumber)))
        return ActionOutcome::Refused;
    if (!m_store.sharedConnection) {
        m_prompter.error(core::standardTitle(), core::text(core::TextKey::DeleteFailed));
        return ActionOutcome::Failed;
    }
    sql::Connection &connection = *m_store.sharedConnection;
    QString where = kUnaudited;
    if (scope == currentQuery()) {
        const SelectionResult built
            = QueryBar::build(connection, current.currentTable, input, SelectionKind::Change);
        if (built.state == SelectionResult::State::NoStatement)
            return ActionOutcome::Nothing;
        if (built.state == SelectionResult::State::Failed) {
            m_prompter.error(core::standardTitle(),
                core::text(core::TextKey::DeleteFailed) + u"\n\n"_s + built.error.message);
            return ActionOutcome::Failed;
        }
        if (!built.selection.isEmpty())
            where = u" ("_s + kUnaudited + u")  and "_s + built.selection.where();
    } else if (scope != wholeTable()) {
        return ActionOutcome::Nothing;
    } else {
        // One click must not empty a table unasked: say how many rows go.
        const sql::Result<QVariant> rows = connection.scalar(u"select count(*) from "_s
            + connection.dialect().identifier(current.currentTable) + u" where "_s + where);
        if (!rows) {
            m_prompter.error(core::standardTitle(),
                core::text(core::TextKey::DeleteFailed) + u"\n\n"_s + rows.error().message);
            return ActionOutcome::Failed;
        }
        const QString question
            = u"将删除这张表中全部未审核的数据，共 %1 行（已审核的数据保留）。确定删除吗？"_s.arg(
                rows->toLongLong());
        if (!m_prompter.askYesNo(core::standardTitle(), question, core::Prompter::Icon::Question))
            return ActionOutcome::Nothing;
    }
    sql::Result<qint64> done
        = connection.execute(connection.dialect().deleteRows(current.currentTable, where));
    if (!done) {
        m_prompter.error(core::standardTitle(),
            core::text(core::TextKey::DeleteFailed) + u"\n\n"_s + done.error().message);
        return ActionOutcome::Failed;
    }
    m_prompter.information(core::standardTitle(), u"已删除"_s);
    return ActionOutcome::Done;
}

} // namespace data
