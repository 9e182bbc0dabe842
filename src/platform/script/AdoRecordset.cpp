#include "platform/script/AdoRecordset.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/script/AdoConnection.h"
#include "platform/script/DatabaseProvider.h"
#include "platform/script/Error.h"
#include "platform/script/Format.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

constexpr int kNoCurrentRecord = 3021;
constexpr int kItemNotFound = 3265;
constexpr int kObjectClosed = 3704;
constexpr int kProviderError = -2147217900;

[[noreturn]] void raiseNoCurrentRecord()
{
    raise(kNoCurrentRecord, u"Either BOF or EOF is True, or the current record has been deleted. "
                            u"Requested operation requires a current record."_s);
}

[[noreturn]] void raiseClosed()
{
    raise(kObjectClosed, u"Operation is not allowed when the object is closed."_s);
}

int adoType(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Bool:
        return 11; // adBoolean
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return 3; // adInteger
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return 20; // adBigInt
    case QMetaType::Double:
    case QMetaType::Float:
        return 5; // adDouble
    case QMetaType::QDate:
        return 133; // adDBDate
    case QMetaType::QDateTime:
        return 135; // adDBTimeStamp
    case QMetaType::QTime:
        return 134; // adDBTime
    case QMetaType::QByteArray:
        return 205; // adLongVarBinary
    default:
        return 202; // adVarWChar
    }
}

int fieldIndex(const RecordsetData &data, const Variant &key)
{
    if (key.isString()) {
        const qsizetype i = data.names.indexOf(key.stringValue(), 0);
        if (i >= 0)
            return static_cast<int>(i);
        for (qsizetype j = 0; j < data.names.size(); ++j) {
            if (data.names.at(j).compare(key.stringValue(), Qt::CaseInsensitive) == 0)
                return static_cast<int>(j);
        }
        raise(kItemNotFound, u"Item cannot be found in the collection corresponding to the "
                             u"requested name or ordinal."_s);
    }
    const int i = key.toLong();
    if (i < 0 || i >= data.names.size())
        raise(kItemNotFound, u"Item cannot be found in the collection corresponding to the "
                             u"requested name or ordinal."_s);
    return i;
}

class Field : public Object
{
public:
    Field(std::shared_ptr<RecordsetData> data, int index) : m_data(std::move(data)), m_index(index) {}
    QString typeName() const override { return u"Field"_s; }
    Variant get(const QString &name, Args) override
    {
        if (name.isEmpty() || name == u"value"_s) {
            if (!m_data->open)
                raiseClosed();
            if (m_data->position < 0 || m_data->position >= static_cast<std::int64_t>(m_data->rows.size()))
                raiseNoCurrentRecord();
            return m_data->rows[static_cast<std::size_t>(m_data->position)][static_cast<std::size_t>(m_index)];
        }
        if (name == u"name"_s)
            return Variant(m_data->names.at(m_index));
        if (name == u"type"_s)
            return Variant(static_cast<std::int32_t>(m_data->types[static_cast<std::size_t>(m_index)]));
        if (name == u"definedsize"_s || name == u"actualsize"_s)
            return Variant(static_cast<std::int32_t>(0));
        raise(err::NoSuchMember);
    }
    void put(const QString &name, Args, const Variant &, bool) override
    {
        if (name.isEmpty() || name == u"value"_s)
            raise(3251, u"Current Recordset does not support updating."_s);
        raise(err::NoSuchMember);
    }

private:
    std::shared_ptr<RecordsetData> m_data;
    int m_index;
};

class Fields : public Object
{
public:
    explicit Fields(std::shared_ptr<RecordsetData> data) : m_data(std::move(data)) {}
    QString typeName() const override { return u"Fields"_s; }
    Variant get(const QString &name, Args args) override
    {
        if (name.isEmpty() || name == u"item"_s) {
            if (args.empty() || args[0].isMissing())
                raise(err::WrongArgumentCount);
            return Variant(std::static_pointer_cast<Object>(
                std::make_shared<Field>(m_data, fieldIndex(*m_data, args[0]))));
        }
        if (name == u"count"_s)
            return Variant(static_cast<std::int32_t>(m_data->names.size()));
        raise(err::NoSuchMember);
    }
    std::vector<Variant> enumerate() override
    {
        std::vector<Variant> items;
        for (int i = 0; i < m_data->names.size(); ++i)
            items.emplace_back(std::static_pointer_cast<Object>(std::make_shared<Field>(m_data, i)));
        return items;
    }

private:
    std::shared_ptr<RecordsetData> m_data;
};

} // namespace

Variant fromDatabaseValue(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return Variant::null();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return Variant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Variant(static_cast<std::int32_t>(value.toInt()));
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qlonglong v = value.toLongLong();
        if (v >= INT32_MIN && v <= INT32_MAX)
            return Variant(static_cast<std::int32_t>(v));
        return Variant(static_cast<double>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Variant(value.toDouble());
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        double serial = 0;
        detail::makeDate(d.year(), d.month(), d.day(), serial);
        return Variant::date(serial);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        double serial = 0;
        detail::makeDate(dt.date().year(), dt.date().month(), dt.date().day(), serial);
        const double t = detail::makeTime(dt.time().hour(), dt.time().minute(), dt.time().second());
        return Variant::date(serial >= 0 ? serial + t : serial - t);
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return Variant::date(detail::makeTime(t.hour(), t.minute(), t.second()));
    }
    case QMetaType::QByteArray:
        return Variant(QString::fromUtf8(value.toByteArray()));
    default:
        return Variant(value.toString());
    }
}

void raiseDatabaseError(const QString &message)
{
    Error error(Error::Phase::Run, kProviderError, message);
    error.setSource(u"Microsoft OLE DB Provider"_s);
    throw error;
}

AdoRecordset::AdoRecordset(std::shared_ptr<DatabaseProvider> provider)
    : m_provider(std::move(provider))
    , m_data(std::make_shared<RecordsetData>())
{
}

AdoRecordset::~AdoRecordset()
{
    if (m_ownedDatabase.isValid() && m_provider)
        m_provider->closeConnection(m_ownedDatabase);
}

QString AdoRecordset::typeName() const
{
    return u"Recordset"_s;
}

void AdoRecordset::load(QSqlQuery &query)
{
    auto data = std::make_shared<RecordsetData>();
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int i = 0; i < columns; ++i) {
        data->names << record.fieldName(i);
        data->types.push_back(adoType(record.field(i).metaType()));
    }
    while (query.next()) {
        std::vector<Variant> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            row.push_back(fromDatabaseValue(query.value(i)));
        data->rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        raiseDatabaseError(query.lastError().text());
    data->open = true;
    data->position = 0;
    m_data = std::move(data);
}

void AdoRecordset::requireOpen() const
{
    if (!m_data->open)
        raiseClosed();
}

void AdoRecordset::open(Args args)
{
    if (m_data->open)
        raise(3705, u"Operation is not allowed when the object is open."_s);
    if (args.empty() || args[0].isMissing())
        raise(err::WrongArgumentCount);
    QString source = args[0].toString().trimmed();
    const int options = args.size() > 4 && !args[4].isMissing() ? args[4].toLong() : -1;
    if (options == 2 || (!source.contains(u' ') && !source.isEmpty()))
        source = u"SELECT * FROM "_s + source; // adCmdTable, or a bare table name
    Variant connection = args.size() > 1 && !args[1].isMissing() ? args[1] : m_activeConnection;
    QSqlDatabase db;
    if (connection.isObject() && connection.objectValue()) {
        auto *ado = dynamic_cast<AdoConnection *>(connection.objectValue().get());
        if (!ado)
            raise(err::TypeMismatch);
        if (!ado->isOpen())
            raiseClosed();
        db = ado->database();
    } else {
        if (!m_provider)
            raiseDatabaseError(u"没有可用的数据库连接"_s);
        const QString text = connection.isEmpty() ? QString() : connection.toString();
        if (text.trimmed().isEmpty()) {
            db = m_provider->currentDatabase();
        } else {
            QString error;
            if (m_ownedDatabase.isValid())
                m_provider->closeConnection(m_ownedDatabase);
            m_ownedDatabase = m_provider->openConnection(text, error);
            if (!m_ownedDatabase.isValid())
                raiseDatabaseError(u"无法连接数据库：%1"_s.arg(error));
            db = m_ownedDatabase;
        }
        if (!db.isValid() || !db.isOpen())
            raiseDatabaseError(u"程序当前没有打开的数据库"_s);
    }
    m_activeConnection = connection;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(source))
        raiseDatabaseError(query.lastError().text());
    if (!query.isSelect()) {
        // A statement without rows leaves the recordset closed, as ADO does.
        return;
    }
    load(query);
}

Variant AdoRecordset::fields()
{
    requireOpen();
    return Variant(std::static_pointer_cast<Object>(std::make_shared<Fields>(m_data)));
}

Variant AdoRecordset::getRows(Args args)
{
    requireOpen();
    const auto total = static_cast<std::int64_t>(m_data->rows.size());
    if (m_data->position < 0 || m_data->position >= total)
        raiseNoCurrentRecord();
    std::int64_t wanted = args.size() > 0 && !args[0].isMissing() ? args[0].toLong() : -1;
    const std::int64_t available = total - m_data->position;
    if (wanted < 0 || wanted > available)
        wanted = available;
    auto array = std::make_shared<ArrayData>();
    const auto columns = static_cast<std::int32_t>(m_data->names.size());
    array->upper = {columns - 1, static_cast<std::int32_t>(wanted) - 1};
    array->items.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(wanted));
    for (std::int64_t r = 0; r < wanted; ++r) {
        const auto &row = m_data->rows[static_cast<std::size_t>(m_data->position + r)];
        for (std::int32_t c = 0; c < columns; ++c)
            array->items[static_cast<std::size_t>(c + r * columns)] = row[static_cast<std::size_t>(c)];
    }
    m_data->position += wanted;
    return Variant(std::move(array));
}

Variant AdoRecordset::get(const QString &name, Args args)
{
    const auto total = static_cast<std::int64_t>(m_data->rows.size());
    if (name.isEmpty() || name == u"collect"_s) {
        requireOpen();
        if (args.empty())
            return fields();
        return std::static_pointer_cast<Fields>(fields().objectValue())->get(QString(), args);
    }
    if (name == u"fields"_s) {
        if (args.empty())
            return fields();
        return fields().objectValue()->get(QString(), args);
    }
    if (name == u"eof"_s) {
        requireOpen();
        return Variant(m_data->position >= total);
    }
    if (name == u"bof"_s) {
        requireOpen();
        return Variant(m_data->position < 0 || total == 0);
    }
    if (name == u"recordcount"_s) {
        requireOpen();
        return Variant(static_cast<std::int32_t>(total));
    }
    if (name == u"state"_s)
        return Variant(static_cast<std::int32_t>(m_data->open ? 1 : 0));
    if (name == u"open"_s) {
        open(args);
        return Variant();
    }
    if (name == u"close"_s) {
        requireOpen();
        m_data->open = false;
        m_data = std::make_shared<RecordsetData>();
        return Variant();
    }
    if (name == u"movenext"_s) {
        requireOpen();
        if (m_data->position >= total)
            raiseNoCurrentRecord();
        ++m_data->position;
        return Variant();
    }
    if (name == u"moveprevious"_s) {
        requireOpen();
        if (m_data->position < 0)
            raiseNoCurrentRecord();
        --m_data->position;
        return Variant();
    }
    if (name == u"movefirst"_s) {
        requireOpen();
        m_data->position = 0;
        return Variant();
    }
    if (name == u"movelast"_s) {
        requireOpen();
        m_data->position = total > 0 ? total - 1 : 0;
        return Variant();
    }
    if (name == u"move"_s) {
        requireOpen();
        if (args.empty() || args[0].isMissing())
            raise(err::WrongArgumentCount);
        const std::int64_t target = m_data->position + args[0].toLong();
        if (target < -1 || target > total)
            raiseNoCurrentRecord();
        m_data->position = target;
        return Variant();
    }
    if (name == u"absoluteposition"_s) {
        requireOpen();
        if (m_data->position < 0 || m_data->position >= total)
            return Variant(static_cast<std::int32_t>(-1));
        return Variant(static_cast<std::int32_t>(m_data->position + 1));
    }
    if (name == u"getrows"_s)
        return getRows(args);
    if (name == u"activeconnection"_s)
        return m_activeConnection;
    if (name == u"cursortype"_s || name == u"locktype"_s || name == u"cursorlocation"_s)
        return Variant(static_cast<std::int32_t>(0));
    raise(err::NoSuchMember);
}

void AdoRecordset::put(const QString &name, Args args, const Variant &value, bool)
{
    if (name.isEmpty()) {
        (void)args;
        raise(3251, u"Current Recordset does not support updating."_s);
    }
    if (name == u"activeconnection"_s) {
        m_activeConnection = value;
        return;
    }
    if (name == u"absoluteposition"_s) {
        requireOpen();
        const std::int64_t p = value.toLong();
        if (p < 1 || p > static_cast<std::int64_t>(m_data->rows.size()))
            raise(err::InvalidCall);
        m_data->position = p - 1;
        return;
    }
    if (name == u"cursortype"_s || name == u"locktype"_s || name == u"cursorlocation"_s)
        return; // every recordset is a static, read-only client cursor
    raise(err::NoSuchMember);
}

} // namespace script
