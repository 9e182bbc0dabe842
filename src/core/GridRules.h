#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace core {

// What becomes of a cell typed into a guarded grid.
struct EditDecision
{
    enum class Kind {
        Write, // write `value` (perhaps not what was typed: trimmed, hashed)
        Refuse, // show `refusal`, write nothing
        Ignore, // write nothing and say nothing (an unchanged masked cell)
    };
    Kind kind = Kind::Write;
    QVariant value;
    QString refusal;

    static EditDecision write(QVariant value) { return { Kind::Write, std::move(value), {} }; }
    static EditDecision refuse(QString text) { return { Kind::Refuse, {}, std::move(text) }; }
    static EditDecision ignore() { return { Kind::Ignore, {}, {} }; }
};

// The rules of one system table edited in a grid (users, computers): which
// edits and deletions are allowed, what is written for a typed value, what a
// cell shows, and what follows a change. The grid editor (ui::GridEditor)
// asks them before anything reaches the database; a grid without rules
// writes what is typed.
class GridRules
{
public:
    virtual ~GridRules() = default;

    // An edit of `column` in the row numbered `rowNumber` (a null QVariant for
    // a new row not written yet).
    virtual EditDecision decideEdit(
        const QVariant &rowNumber, const QString &column, const QVariant &typed)
        = 0;
    // Why the row numbered `rowNumber` may not be deleted: nullopt when it
    // may, an empty text when the refusal has been shown already (a failed
    // query).
    virtual std::optional<QString> deleteRefusal(const QVariant &rowNumber) = 0;
    // The question asked before deleting the row whose `column` values are
    // `row` (by the grid's column names).
    virtual QString deleteQuestion(const QVariantMap &row) const = 0;
    // What the grid shows for `value` of `column` (`role` is Qt's display or
    // edit role). Default: the value itself.
    virtual QVariant shown(const QString &column, const QVariant &value, int role) const
    {
        (void)column;
        (void)role;
        return value;
    }
    // Called after an edit or deletion reached the database.
    virtual void changed() { }
    // The text put before the backend's message when the database refuses a
    // write (a duplicate name, a row changed elsewhere). Empty: the grid's
    // own texts.
    virtual QString writeFailedText() const { return {}; }
};

} // namespace core
