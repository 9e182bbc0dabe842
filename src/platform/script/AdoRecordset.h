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
};

// ADODB.Recordset over Qt SQL. Open reads the whole result, so RecordCount is exact and every
// Move… method works; rs("name") and rs(0) reach Fields.Item through the default member.
// Failures raise ADO's error numbers (3021 no current record, 3265 no such field, 3704 closed)
// or the driver's message under -2147217900.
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
    void requireOpen() const;
    Variant fields();
    Variant getRows(Args args);

    std::shared_ptr<DatabaseProvider> m_provider;
    std::shared_ptr<RecordsetData> m_data;
    Variant m_activeConnection;
    QSqlDatabase m_ownedDatabase; // opened from a connection string given to Open
};

// Converts a database value to a script value (NULL → Null, dates → Date, …).
Variant fromDatabaseValue(const QVariant &value);

// Raises an ADO provider error with the driver's message.
[[noreturn]] void raiseDatabaseError(const QString &message);

} // namespace script
