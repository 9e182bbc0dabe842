#pragma once

#include <memory>
#include <vector>

#include "platform/script/Object.h"

namespace script {

class DatabaseProvider;

// ADODB.Command over Qt SQL: CommandText with "?" placeholders, CreateParameter, the Parameters
// collection (Append, Item, Count, Delete, Refresh) and Execute, which binds the parameters'
// values (or the array given to Execute) in order, so that values never change the statement.
// ActiveConnection takes an ADODB.Connection, or a connection string opened as
// ADODB.Connection.Open would. Execute returns a recordset (closed for statements without rows)
// and sets its first argument to the number of rows affected. Parameter values are converted
// to the parameter's Type (adInteger, adDouble, adDate, adVarWChar …) as ADO converts them.
class AdoCommand : public Object
{
public:
    explicit AdoCommand(std::shared_ptr<DatabaseProvider> provider);
    ~AdoCommand() override;

    QString typeName() const override;
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;

private:
    Variant execute(Args args);

    std::shared_ptr<DatabaseProvider> m_provider;
    Variant m_connection; // an ADODB.Connection
    QString m_text;
    int m_type = 1; // adCmdText
    std::shared_ptr<Object> m_parameters;
};

} // namespace script
