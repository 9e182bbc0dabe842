#include "admin/ComputerList.h"

#include "admin/AdminMessages.h"
#include "core/Prompter.h"
#include "core/Store.h"
#include "core/SystemText.h"

namespace admin {

using namespace Qt::StringLiterals;

ComputerList::ComputerList(core::Store &store, core::Prompter &prompter)
    : m_store(store)
    , m_prompter(prompter)
{ }

bool ComputerList::permits(const QStringList &codes, const QString &machineCode)
{
    return codes.contains(u"全部"_s) || codes.contains(machineCode);
}

bool ComputerList::addComputer()
{
    const sql::Result<qint64> added = m_store.sharedConnection->execute(
        u"insert into jiqima (电脑名称,机器码,备注) values(?,?,?)"_s,
        { u"新增电脑"_s, u"请录入机器码"_s, u"备注"_s });
    if (!added) {
        m_prompter.error(
            core::standardTitle(), userSaveFailedText() + u"\n"_s + added.error().message);
        return false;
    }
    return true;
}

std::optional<QStringList> ComputerList::codesWith(
    const QVariant &rowNumber, const std::optional<QString> &replacement)
{
    const sql::Result<sql::RowSet> rows
        = m_store.sharedConnection->query(u"select 序号,机器码 from jiqima"_s);
    if (!rows) {
        core::showQueryFailed(m_prompter, rows.error().message);
        return std::nullopt;
    }
    QStringList codes;
    for (int row = 0; row < rows->rows.size(); ++row) {
        const QVariant code = rows->value(row, u"机器码"_s);
        if (rows->value(row, u"序号"_s).toLongLong() == rowNumber.toLongLong()) {
            if (replacement)
                codes << *replacement;
        } else if (!code.isNull()) {
            codes << code.toString();
        }
    }
    return codes;
}

core::EditDecision ComputerList::decideEdit(
    const QVariant &rowNumber, const QString &column, const QVariant &typed)
{
    if (column != u"机器码")
        return core::EditDecision::write(typed);
    const QString code = typed.toString().trimmed();
    if (rowNumber.isNull())
        return core::EditDecision::write(code);
    const std::optional<QStringList> after = codesWith(rowNumber, code);
    if (!after)
        return core::EditDecision::ignore();
    if (!permits(*after, m_store.startup.machineCode))
        return core::EditDecision::refuse(computerLockOutText());
    return core::EditDecision::write(code);
}

std::optional<QString> ComputerList::deleteRefusal(const QVariant &rowNumber)
{
    if (rowNumber.isNull())
        return std::nullopt;
    const std::optional<QStringList> after = codesWith(rowNumber, std::nullopt);
    if (!after)
        return QString();
    if (!permits(*after, m_store.startup.machineCode))
        return computerLockOutText();
    return std::nullopt;
}

QString ComputerList::deleteQuestion(const QVariantMap &row) const
{
    return computerDeleteQuestion(row.value(u"电脑名称"_s).toString());
}

QString ComputerList::writeFailedText() const
{
    return userSaveFailedText();
}

} // namespace admin
