#pragma once

#include <memory>
#include <vector>

#include <QSqlDatabase>
#include <QStringList>

#include "platform/script/Object.h"

class QSqlQuery;

namespace script {

class DatabaseProvider;

// Rows of an opened recordset and the current position, shared with its Fields and Field
// objects (a Field always shows the current row, as in ADO).
struct RecordsetData
{
    QStringList names;
    std::vector<int> types; // ADO DataTypeEnum per column
    std::vector<std::vector<Variant>> rows;
    std::int64_t position = 0; // 0-based; -1 is BOF, rows.size() is EOF
    bool open = false;

    // Updating (a lock type other than read-only over rows of one table).
    bool updatable = false;
    QSqlDatabase database;
    QString table; // as the catalogue spells it
    std::vector<int> keyColumns; // primary key among the columns; empty: every column
    int editMode = 0; // adEditNone, adEditInProgress (1), adEditAdd (2)
    std::vector<Variant> original; // the current row as read, while edited
    std::vector<bool> assigned; // columns given a value since the edit began
    bool onDeletedRow = false; // Delete leaves the position on the row after it

    // Filter: rows holds the matching rows; every row is kept in unfiltered, rowOrigin giving
    // each visible row's place there, so edits, additions and deletions reach both.
    bool filtered = false;
    QString filter;
    std::vector<std::vector<Variant>> unfiltered;
    std::vector<std::size_t> rowOrigin;
    void setFilter(const QString &criteria);
    void clearFilter();

    // The row to read or write: raises 3021 at BOF/EOF and for a deleted row.
    std::vector<Variant> &currentRow();
    // Writes one field of the current row, beginning an edit.
    void setField(int index, const Variant &value);
    // Update: writes the pending edit (UPDATE or INSERT with bound values).
    void commit();
    void cancel();
    void addNew();
    void deleteCurrent();
};

// ADODB.Recordset over Qt SQL. Open reads the whole result, so RecordCount is exact and every
// Move… method works; rs("name") and rs(0) reach Fields.Item through the default member.
// Failures raise ADO's error numbers (3021 no current record, 3265 no such field, 3704 closed)
// or the driver's message under -2147217900.
//
// Opened with a lock type other than adLockReadOnly over one table ("t" or "SELECT … FROM t
// [WHERE …] [ORDER BY …]", the table checked against the database's catalogue), the recordset
// takes field assignments, AddNew, Update, CancelUpdate and Delete. Rows are found by the
// table's primary key, or by all their values when it has none or the query leaves it out;
// every value travels as a bound parameter. Moving with an edit pending updates first, as ADO
// does. Otherwise writing raises 3251.
class AdoRecordset : public Object
{
public:
    explicit AdoRecordset(std::shared_ptr<DatabaseProvider> provider);
    ~AdoRecordset() override;

    QString typeName() const override;
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;

    // Fills the recordset from an executed query positioned before its first row.
    void load(QSqlQuery &query);

private:
    void open(Args args);
    void setFields(const Variant &names, const Variant &values);
    void requireOpen() const;
    Variant fields();
    Variant getRows(Args args);

    std::shared_ptr<DatabaseProvider> m_provider;
    std::shared_ptr<RecordsetData> m_data;
    Variant m_activeConnection;
    QSqlDatabase m_ownedDatabase; // opened from a connection string given to Open
    int m_cursorType = 0; // adOpenForwardOnly
    int m_lockType = 1; // adLockReadOnly
};

// Converts a database value to a script value (NULL → Null, dates → Date, …).
Variant fromDatabaseValue(const QVariant &value);
// Converts a script value to a bound parameter (Empty and Null → NULL, Date → QDate or
// QDateTime, …); arrays and objects without a default value raise 13.
QVariant toDatabaseValue(const Variant &value);

// Raises an ADO provider error with the driver's message.
[[noreturn]] void raiseDatabaseError(const QString &message);

} // namespace script
