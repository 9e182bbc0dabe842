/*
 * Lets scripts run a parameterised SQL statement through Qt SQL. Scripts reach everything by
 * member name through get() and put(), which compare against lower-case literals, so callers must
 * pass lower-case names. Parameters are created, appended to the collection the command holds, and
 * read again at each run: execute() gathers their values, binds them by position and wraps the
 * outcome in a recordset. Parameter objects are shared between script and collection, so a value
 * changed after appending counts in the next run. Errors leave through raise(), which must not
 * return, since several functions end in it without a result.
 */
#include "platform/script/AdoCommand.h"

#include <algorithm>
#include <cmath>

#include <QSqlError>
#include <QSqlQuery>

#include "platform/script/AdoConnection.h"
#include "platform/script/AdoRecordset.h"
#include "platform/script/Error.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void raiseArguments()
{
    raise(3001,
        u"Arguments are of the wrong type, are out of acceptable range, or are in conflict "
        u"with one another."_s);
}

// One parameter: Name, Type, Direction, Size and Value (the default member).
class Parameter : public Object
{
public:
    QString name;
    // typedValue() has no case for 12, so a parameter whose type was never set passes its value on
    // unconverted, apart from Empty becoming Null.
    int type = 12; // adVariant
    int direction = 1; // adParamInput
    int size = 0;
    Variant value;

    QString typeName() const override { return u"Parameter"_s; }
    Variant get(const QString &member, Args) override
    {
        if (member.isEmpty() || member == u"value"_s)
            return value;
        if (member == u"name"_s)
            return Variant(name);
        if (member == u"type"_s)
            return Variant(static_cast<std::int32_t>(type));
        if (member == u"direction"_s)
            return Variant(static_cast<std::int32_t>(direction));
        if (member == u"size"_s)
            return Variant(static_cast<std::int32_t>(size));
        raise(err::NoSuchMember);
    }
    // The value is stored without regard to the type and converted only in typedValue(), so a
    // script may set Type and Value in either order.
    void put(const QString &member, Args, const Variant &v, bool) override
    {
        if (member.isEmpty() || member == u"value"_s)
            value = v.isObject() ? v.dereferenced() : v;
        else if (member == u"name"_s)
            name = v.toString();
        else if (member == u"type"_s)
            type = v.toLong();
        else if (member == u"direction"_s)
            direction = v.toLong();
        else if (member == u"size"_s)
            size = v.toLong();
        else
            raise(err::NoSuchMember);
    }

    // The value converted to the parameter's type.
    Variant typedValue() const
    {
        // Tested before the type, so a parameter that was never given a value yields Null instead
        // of 0 or an empty string.
        if (value.isNull() || value.isEmpty())
            return Variant::null();
        switch (type) {
        case 2: // adSmallInt
        case 3: // adInteger
        case 16: // adTinyInt
        case 17: // adUnsignedTinyInt
        case 18: // adUnsignedSmallInt
            return Variant(value.toLong());
        // These types reach beyond a signed 32-bit integer (adUnsignedInt goes up to 4294967295),
        // so the value travels as a double with its fraction cut off: 2.9 becomes 2 and -2.9
        // becomes -2. A double is exact for whole numbers up to 2^53.
        case 19: // adUnsignedInt
        case 20: // adBigInt
        case 21: // adUnsignedBigInt
            return Variant(std::trunc(value.toDouble()));
        case 4: // adSingle
        case 5: // adDouble
        case 14: // adDecimal
        case 131: // adNumeric
            return Variant(value.toDouble());
        case 6: // adCurrency
            return Variant::currency(value.toCurrency());
        case 7: // adDate
        case 133: // adDBDate
        case 134: // adDBTime
        case 135: // adDBTimeStamp
            return Variant::date(value.toDate());
        case 11: // adBoolean
            return Variant(value.toBool());
        case 8: // adBSTR
        case 129: // adChar
        case 130: // adWChar
        case 200: // adVarChar
        case 201: // adLongVarChar
        case 202: // adVarWChar
        case 203: // adLongVarWChar
            return Variant(value.toString());
        default:
            return value;
        }
    }
};

// The Parameters collection of a command.
class Parameters : public Object
{
public:
    // The order here is the binding order: the first item fills the first placeholder. Neither
    // names nor objects have to be unique.
    std::vector<std::shared_ptr<Parameter>> items;

    QString typeName() const override { return u"Parameters"_s; }
    Variant get(const QString &member, Args args) override
    {
        if (member.isEmpty() || member == u"item"_s) {
            if (args.empty() || args[0].isMissing())
                raise(err::WrongArgumentCount);
            return Variant(std::static_pointer_cast<Object>(find(args[0])));
        }
        if (member == u"count"_s)
            return Variant(static_cast<std::int32_t>(items.size()));
        if (member == u"append"_s) {
            if (args.empty() || !args[0].isObject())
                raise(err::TypeMismatch);
            // Other script objects are turned away here, which is what lets execute() call
            // typedValue() on each item.
            auto parameter = std::dynamic_pointer_cast<Parameter>(args[0].objectValue());
            if (!parameter)
                raise(err::TypeMismatch);
            items.push_back(std::move(parameter));
            return Variant();
        }
        if (member == u"delete"_s) {
            if (args.empty() || args[0].isMissing())
                raise(err::WrongArgumentCount);
            // find() raises for an unknown key, so deleting an absent parameter is an error. The
            // erase compares pointers: an object appended twice loses both places, while another
            // parameter of the same name stays.
            const std::shared_ptr<Parameter> parameter = find(args[0]);
            std::erase(items, parameter);
            return Variant();
        }
        if (member == u"refresh"_s)
            return Variant();
        raise(err::NoSuchMember);
    }
    void put(const QString &member, Args args, const Variant &value, bool byReference) override
    {
        // Assigning to Parameters(key) sets the default member, the value, of the parameter found.
        // Without a key there is nothing to assign to, and the call ends in the error below.
        if ((member.isEmpty() || member == u"item"_s) && !args.empty() && !args[0].isMissing()) {
            find(args[0])->put(QString(), {}, value, byReference);
            return;
        }
        raise(err::NoSuchMember);
    }
    std::vector<Variant> enumerate() override
    {
        // The list is a copy that shares the parameters, so appending or deleting while a script
        // walks it does not disturb the walk.
        std::vector<Variant> out;
        for (const auto &p : items)
            out.emplace_back(std::static_pointer_cast<Object>(p));
        return out;
    }

    std::shared_ptr<Parameter> find(const Variant &key) const
    {
        // A string is looked up as a name, even "0"; the first match wins when names repeat. Other
        // keys are converted to a zero-based ordinal, so with two items 0 and 1 are valid and 2 or
        // -1 raises.
        if (key.isString()) {
            for (const auto &p : items) {
                if (p->name.compare(key.stringValue(), Qt::CaseInsensitive) == 0)
                    return p;
            }
        } else {
            const int index = key.toLong();
            if (index >= 0 && index < static_cast<int>(items.size()))
                return items[static_cast<std::size_t>(index)];
        }
        raise(3265,
            u"Item cannot be found in the collection corresponding to the requested name "
            u"or ordinal."_s);
    }
};

} // namespace

// The collection is created once and never replaced, which is what makes the unchecked cast to
// Parameters in execute() valid.
AdoCommand::AdoCommand(std::shared_ptr<DatabaseProvider> provider)
    : m_provider(std::move(provider))
    , m_parameters(std::make_shared<Parameters>())
{ }

AdoCommand::~AdoCommand() = default;

QString AdoCommand::typeName() const
{
    return u"Command"_s;
}

Variant AdoCommand::get(const QString &name, Args args)
{
    if (name.isEmpty() || name == u"parameters"_s) {
        if (args.empty())
            return Variant(m_parameters);
        return m_parameters->get(QString(), args);
    }
    if (name == u"createparameter"_s) {
        // Arguments count by position, and skipped ones keep the defaults of Parameter: ("id", 3,
        // , , 7) gives direction 1 and size 0. The result belongs to no collection until the
        // script appends it.
        auto parameter = std::make_shared<Parameter>();
        auto given = [&](std::size_t i) { return args.size() > i && !args[i].isMissing(); };
        if (given(0))
            parameter->name = args[0].toString();
        if (given(1))
            parameter->type = args[1].toLong();
        if (given(2))
            parameter->direction = args[2].toLong();
        if (given(3))
            parameter->size = args[3].toLong();
        if (given(4))
            parameter->value = args[4].isObject() ? args[4].dereferenced() : args[4];
        return Variant(std::static_pointer_cast<Object>(parameter));
    }
    if (name == u"execute"_s)
        return execute(args);
    if (name == u"commandtext"_s)
        return Variant(m_text);
    if (name == u"commandtype"_s)
        return Variant(static_cast<std::int32_t>(m_type));
    if (name == u"activeconnection"_s)
        return m_connection;
    // A fixed answer: put() accepts a timeout without storing it, so 30 is read back whatever was
    // set.
    if (name == u"commandtimeout"_s)
        return Variant(static_cast<std::int32_t>(30));
    if (name == u"prepared"_s)
        return Variant(false);
    raise(err::NoSuchMember);
}

void AdoCommand::put(const QString &name, Args args, const Variant &value, bool byReference)
{
    if (name.isEmpty() || name == u"parameters"_s) {
        m_parameters->put(QString(), args, value, byReference);
        return;
    }
    if (name == u"commandtext"_s) {
        m_text = value.toString();
        return;
    }
    if (name == u"commandtype"_s) {
        m_type = value.toLong();
        return;
    }
    if (name == u"activeconnection"_s) {
        if (value.isObject() && value.objectValue()) {
            // The connection object is shared with the script, not copied, so closing it there
            // also closes it for this command. Its state is not tested here but at each execute().
            if (!dynamic_cast<AdoConnection *>(value.objectValue().get()))
                raiseArguments();
            m_connection = value;
            return;
        }
        // A connection string: opened as ADODB.Connection.Open would.
        auto connection = std::make_shared<AdoConnection>(m_provider);
        // Empty turns into an empty string, which AdoConnection::open() takes as a request for the
        // program's current database. If opening raises, m_connection keeps its earlier value,
        // because it is assigned last.
        Variant text[1] = { Variant(value.isEmpty() ? QString() : value.toString()) };
        connection->get(u"open"_s, text);
        m_connection = Variant(std::static_pointer_cast<Object>(connection));
        return;
    }
    if (name == u"commandtimeout"_s || name == u"prepared"_s || name == u"namedparameters"_s)
        return; // accepted; Qt SQL prepares every statement
    raise(err::NoSuchMember);
}

Variant AdoCommand::execute(Args args)
{
    // A command without a connection holds no object here and ends with a null pointer, which
    // raises below instead of being dereferenced.
    auto *connection = m_connection.isObject()
        ? dynamic_cast<AdoConnection *>(m_connection.objectValue().get())
        : nullptr;
    if (!connection)
        raise(3709,
            u"The connection cannot be used to perform this operation. It is either closed "
            u"or invalid in this context."_s);
    if (!connection->isOpen())
        raise(3704, u"Operation is not allowed when the object is closed."_s);
    QString sql = m_text.trimmed();
    if (sql.isEmpty())
        raise(3708,
            u"Parameter object is improperly defined. Inconsistent or incomplete information "
            u"was provided."_s);
    // The text is taken as a table name, so "orders" runs as "SELECT * FROM orders". Types other
    // than 2 and 4 run the text as it stands.
    if (m_type == 2) // adCmdTable
        sql = u"SELECT * FROM "_s + sql;
    else if (m_type == 4) // adCmdStoredProc
        raise(err::NoSuchAction);

    std::vector<Variant> values;
    // Values given to the call replace the Parameters collection entirely for this run and skip
    // typedValue(), so they keep the types the script gave them. A single value that is not an
    // array counts as a list of one.
    if (args.size() > 1 && !args[1].isMissing()) {
        // Execute , Array(v1, v2): these values, in order.
        if (args[1].isArray()) {
            for (const Variant &v : args[1].arrayValue()->items)
                values.push_back(v);
        } else {
            values.push_back(args[1]);
        }
    } else {
        for (const auto &p : static_cast<Parameters &>(*m_parameters).items)
            values.push_back(p->typedValue());
    }
    QSqlQuery query(connection->database());
    // Qt wants forward-only mode chosen before the statement is prepared.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        raiseDatabaseError(query.lastError().text());
    // addBindValue() fills the placeholders in call order, so it must come after prepare() and
    // follow the order of the list: with values 5 and "a", the first "?" gets 5 and the second
    // "a".
    for (const Variant &v : values)
        query.addBindValue(toDatabaseValue(v));
    if (!query.exec())
        raiseDatabaseError(query.lastError().text());
    // A recordset is returned in both cases, but load() runs only for statements that produce
    // rows.
    auto recordset = std::make_shared<AdoRecordset>(m_provider);
    if (query.isSelect()) {
        recordset->load(query);
        // The count goes back through the caller's own first argument, if one was given: -1 for a
        // query, otherwise the driver's figure, such as 3 for an update of three rows. Qt reports
        // -1 when the driver cannot tell.
        if (!args.empty() && !args[0].isMissing())
            args[0] = Variant(static_cast<std::int32_t>(-1));
    } else if (!args.empty() && !args[0].isMissing()) {
        args[0] = Variant::integral(query.numRowsAffected());
    }
    return Variant(std::static_pointer_cast<Object>(recordset));
}

} // namespace script
