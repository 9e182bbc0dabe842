#pragma once

#include <QString>
#include <QStringView>

class QSqlRecord;
class QVariant;

namespace core {

struct SignedInUser;

// A right is granted when its text is exactly "是"; every other text denies it.
bool isGranted(QStringView right);

// The rights of the mm row that gate windows of the main window.
enum class Right {
    None, // no right needed
    ChangePassword,
    UserManagement,
    ComputerList,
    DatabaseSettings,
    DirectorySettings,
    SoftwareInfo,
};

// The signed-in user's text for `right` ("是" for None).
QString rightText(const SignedInUser &user, Right right);
// Whether the signed-in user holds `right` (always for None).
bool holds(const SignedInUser &user, Right right);

// A right as read from its mm column: trimmed, "无" when NULL.
QString rightFromColumn(const QVariant &value);

// A range of directory rows, held as "/" + column text + "/". The column text
// is "全部" or row numbers separated by "/". A NULL column gives "无", which
// covers nothing; an empty column gives "//", which covers nothing either.
class Range
{
public:
    Range() = default;
    explicit Range(QString held)
        : m_text(std::move(held))
    { }

    // Range from the mm column value (NULL → "无", else "/" + trimmed + "/").
    static Range fromColumn(const QVariant &value);

    const QString &text() const { return m_text; }
    bool isNone() const { return m_text == u"无"; }
    bool coversAll() const { return m_text == u"/全部/"; }

    // Row n is covered when the range is "/全部/" or contains "/" + n + "/".
    bool covers(qint64 n) const;
    bool covers(QStringView n) const;

    friend bool operator==(const Range &, const Range &) = default;

private:
    QString m_text;
};

// Fills the signed-in values from the typed sign-in texts and the user's mm
// row, with the defaults for NULL columns.
SignedInUser signedInUserFromRow(
    const QSqlRecord &row, const QString &typedName, const QString &typedPassword);

} // namespace core
