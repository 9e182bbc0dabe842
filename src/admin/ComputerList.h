#pragma once

#include "core/GridRules.h"

#include <QString>
#include <QStringList>

namespace core {
class Prompter;
class Store;
} // namespace core

namespace admin {

// The logic of the permitted-computer window ("登录电脑管理"), on the table
// jiqima over the shared connection.
//
// Machine codes are trimmed when written, so that they compare equal at
// sign-in. An edit or deletion after which jiqima would hold neither "全部"
// nor this computer's machine code is refused: it would lock every computer
// out, this administrator's included.
class ComputerList : public core::GridRules
{
public:
    ComputerList(core::Store &store, core::Prompter &prompter);

    // Whether sign-in lets a computer with `machineCode` pass a jiqima that
    // holds `codes` (compared as sign-in compares them: exactly).
    static bool permits(const QStringList &codes, const QString &machineCode);

    // "增加登录电脑": a row 新增电脑 / 请录入机器码 / 备注. False when the
    // database refused it (shown).
    bool addComputer();

    // GridRules
    core::EditDecision decideEdit(
        const QVariant &rowNumber, const QString &column, const QVariant &typed) override;
    std::optional<QString> deleteRefusal(const QVariant &rowNumber) override;
    QString deleteQuestion(const QVariantMap &row) const override;
    QString writeFailedText() const override;

private:
    // The machine codes of jiqima with the row numbered `rowNumber` left out
    // (or given `replacement` instead, when set); nullopt when the query
    // failed (shown).
    std::optional<QStringList> codesWith(
        const QVariant &rowNumber, const std::optional<QString> &replacement);

    core::Store &m_store;
    core::Prompter &m_prompter;
};

} // namespace admin
