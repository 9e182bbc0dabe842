#include "platform/script/AdoRecordset.h"

#include <algorithm>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/script/AdoConnection.h"
#include "platform/script/DatabaseProvider.h"
#include "platform/script/Error.h"
#include "platform/script/Format.h"
#include "platform/script/Operators.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

constexpr int kNoCurrentRecord = 3021;
constexpr int kItemNotFound = 3265;
constexpr int kObjectClosed = 3704;
constexpr int kProviderError = -2147217900;

[[noreturn]] void raiseNoCurrentRecord()
{
    raise(kNoCurrentRecord,
        u"Either BOF or EOF is True, or the current record has been deleted. "
        u"Requested operation requires a current record."_s);
}

[[noreturn]] void raiseClosed()
{
    raise(kObjectClosed, u"Operation is not allowed when the object is closed."_s);
}

[[noreturn]] void raiseReadOnly()
{
    raise(3251,
        u"Current Recordset does not support updating. This may be a limitation of the "
        u"provider, or of the selected locktype."_s);
}

// The one table a recordset's rows come from: a bare name, or "SELECT … FROM name" with at
// most a WHERE and an ORDER BY after it. Empty for anything else (joins, several tables).
QString sourceTable(const QString &source)
{
    static const QRegularExpression bare(uR"(^\s*(\[[^\]]+\]|"[^"]+"|`[^`]+`|[\w.]+)\s*$)"_s);
    static const QRegularExpression select(
        uR"(^\s*select\s.*?\sfrom\s+(\[[^\]]+\]|"[^"]+"|`[^`]+`|[\w.]+)\s*(?:(?:where|order\s+by)\b.*)?$)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch m = bare.match(source);
    if (!m.hasMatch())
        m = select.match(source);
    if (!m.hasMatch())
        return {};
    QString name = m.captured(1);
    if (name.size() > 2 && (name.front() == u'[' || name.front() == u'"' || name.front() == u'`'))
        name = name.mid(1, name.size() - 2);
    return name;
}

// The catalogue's spelling of a table name, or empty when the database has no such table.
QString catalogueTable(const QSqlDatabase &db, const QString &name)
{
    const QStringList tables = db.tables(QSql::Tables);
    QStringList candidates { name };
    if (name.contains(u'.'))
        candidates << name.section(u'.', -1);
    for (const QString &candidate : candidates) {
        for (const QString &table : tables) {
            if (table.compare(candidate, Qt::CaseInsensitive) == 0)
                return table;
        }
    }
    return {};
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
        raise(kItemNotFound,
            u"Item cannot be found in the collection corresponding to the "
            u"requested name or ordinal."_s);
    }
    const int i = key.toLong();
    if (i < 0 || i >= data.names.size())
        raise(kItemNotFound,
            u"Item cannot be found in the collection corresponding to the "
            u"requested name or ordinal."_s);
    return i;
}

class Field : public Object
{
public:
    Field(std::shared_ptr<RecordsetData> data, int index)
        : m_data(std::move(data))
        , m_index(index)
    { }
    QString typeName() const override { return u"Field"_s; }
    Variant get(const QString &name, Args) override
    {
        if (name.isEmpty() || name == u"value"_s) {
            if (!m_data->open)
                raiseClosed();
            return m_data->currentRow()[static_cast<std::size_t>(m_index)];
        }
        if (name == u"originalvalue"_s || name == u"underlyingvalue"_s) {
            if (!m_data->open)
                raiseClosed();
            if (m_data->editMode == 1)
                return m_data->original[static_cast<std::size_t>(m_index)];
            return m_data->currentRow()[static_cast<std::size_t>(m_index)];
        }
        if (name == u"name"_s)
            return Variant(m_data->names.at(m_index));
        if (name == u"type"_s)
            return Variant(
                static_cast<std::int32_t>(m_data->types[static_cast<std::size_t>(m_index)]));
        if (name == u"definedsize"_s || name == u"actualsize"_s)
            return Variant(static_cast<std::int32_t>(0));
        raise(err::NoSuchMember);
    }
    void put(const QString &name, Args, const Variant &value, bool) override
    {
        if (name.isEmpty() || name == u"value"_s) {
            if (!m_data->open)
                raiseClosed();
            m_data->setField(m_index, value);
            return;
        }
        raise(err::NoSuchMember);
    }

private:
    std::shared_ptr<RecordsetData> m_data;
    int m_index;
};

class Fields : public Object
{
public:
    explicit Fields(std::shared_ptr<RecordsetData> data)
        : m_data(std::move(data))
    { }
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
    void put(const QString &name, Args args, const Variant &value, bool) override
    {
        if ((name.isEmpty() || name == u"item"_s) && !args.empty() && !args[0].isMissing()) {
            if (!m_data->open)
                raiseClosed();
            m_data->setField(fieldIndex(*m_data, args[0]), value);
            return;
        }
        raise(err::NoSuchMember);
    }
    std::vector<Variant> enumerate() override
    {
        std::vector<Variant> items;
        for (int i = 0; i < m_data->names.size(); ++i)
            items.emplace_back(
                std::static_pointer_cast<Object>(std::make_shared<Field>(m_data, i)));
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

QVariant toDatabaseValue(const Variant &v0)
{
    const Variant v = v0.isObject() ? v0.dereferenced() : v0;
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return QVariant();
    case VarType::Boolean:
        return QVariant(v.boolValue());
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
        return QVariant(static_cast<int>(v.toLong()));
    case VarType::Single:
    case VarType::Double:
        return QVariant(v.toDouble());
    case VarType::Currency:
        return QVariant(static_cast<double>(v.currencyValue()) / 10000.0);
    case VarType::Date: {
        const detail::DateParts p = detail::splitDate(v.dateValue());
        const QDate date(p.year, p.month, p.day);
        if (p.hour == 0 && p.minute == 0 && p.second == 0)
            return QVariant(date);
        return QVariant(QDateTime(date, QTime(p.hour, p.minute, p.second)));
    }
    case VarType::String:
        return QVariant(v.stringValue());
    default:
        raise(err::TypeMismatch);
    }
}

void raiseDatabaseError(const QString &message)
{
    Error error(Error::Phase::Run, kProviderError, message);
    error.setSource(u"Microsoft OLE DB Provider"_s);
    throw error;
}

std::vector<Variant> &RecordsetData::currentRow()
{
    if (onDeletedRow)
        raise(-2147217885, u"Row handle referred to a deleted row or a row marked for deletion."_s);
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size()))
        raiseNoCurrentRecord();
    return rows[static_cast<std::size_t>(position)];
}

void RecordsetData::setField(int index, const Variant &value)
{
    if (!updatable)
        raiseReadOnly();
    std::vector<Variant> &row = currentRow();
    const Variant stored = value.isObject() ? value.dereferenced() : value;
    (void)toDatabaseValue(stored); // refuses arrays and objects now rather than at Update
    if (editMode == 0) {
        original = row;
        assigned.assign(names.size(), false);
        editMode = 1;
    }
    row[static_cast<std::size_t>(index)] = stored.isEmpty() ? Variant::null() : stored;
    assigned[static_cast<std::size_t>(index)] = true;
}

void RecordsetData::commit()
{
    if (editMode == 0)
        return;
    QSqlDriver *driver = database.driver();
    auto column
        = [&](int i) { return driver->escapeIdentifier(names.at(i), QSqlDriver::FieldName); };
    const QString quotedTable = driver->escapeIdentifier(table, QSqlDriver::TableName);
    std::vector<Variant> &row = rows[static_cast<std::size_t>(position)];
    QSqlQuery query(database);
    QList<QVariant> values;
    QString sql;
    if (editMode == 2) {
        QStringList columns;
        QStringList marks;
        for (int i = 0; i < names.size(); ++i) {
            if (!assigned[static_cast<std::size_t>(i)])
                continue;
            columns << column(i);
            marks << u"?"_s;
            values << toDatabaseValue(row[static_cast<std::size_t>(i)]);
        }
        sql = columns.isEmpty() ? u"INSERT INTO %1 DEFAULT VALUES"_s.arg(quotedTable)
                                : u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                                    quotedTable, columns.join(u", "_s), marks.join(u", "_s));
    } else {
        QStringList sets;
        for (int i = 0; i < names.size(); ++i) {
            if (!assigned[static_cast<std::size_t>(i)])
                continue;
            sets << column(i) + u" = ?"_s;
            values << toDatabaseValue(row[static_cast<std::size_t>(i)]);
        }
        // The row as it was read identifies it: by its key, or by every value.
        std::vector<int> keys = keyColumns;
        if (keys.empty()) {
            for (int i = 0; i < names.size(); ++i)
                keys.push_back(i);
        }
        QStringList where;
        for (int i : keys) {
            const Variant &old = original[static_cast<std::size_t>(i)];
            if (old.isNull() || old.isEmpty()) {
                where << column(i) + u" IS NULL"_s;
            } else {
                where << column(i) + u" = ?"_s;
                values << toDatabaseValue(old);
            }
        }
        sql = u"UPDATE %1 SET %2 WHERE %3"_s.arg(
            quotedTable, sets.join(u", "_s), where.join(u" AND "_s));
    }
    if (!query.prepare(sql))
        raiseDatabaseError(query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        raiseDatabaseError(query.lastError().text());
    if (editMode == 1 && query.numRowsAffected() == 0)
        raise(-2147217864,
            u"Row cannot be located for updating. Some values may have been changed "
            u"since it was last read."_s);
    if (editMode == 2 && keyColumns.size() == 1) {
        // An identity key the code left to the database.
        const auto key = static_cast<std::size_t>(keyColumns.front());
        const QVariant id = query.lastInsertId();
        if (!assigned[key] && id.isValid())
            row[key] = fromDatabaseValue(id);
    }
    editMode = 0;
    original.clear();
}

void RecordsetData::cancel()
{
    if (editMode == 1)
        rows[static_cast<std::size_t>(position)] = original;
    else if (editMode == 2) {
        rows.erase(rows.begin() + position);
        if (filtered) {
            unfiltered.pop_back();
            rowOrigin.pop_back();
        }
        position = static_cast<std::int64_t>(rows.size());
    }
    editMode = 0;
    original.clear();
}

void RecordsetData::addNew()
{
    if (!updatable)
        raiseReadOnly();
    commit();
    rows.emplace_back(names.size(), Variant::null());
    if (filtered) {
        unfiltered.emplace_back(names.size(), Variant::null());
        rowOrigin.push_back(unfiltered.size() - 1);
    }
    position = static_cast<std::int64_t>(rows.size()) - 1;
    onDeletedRow = false;
    editMode = 2;
    assigned.assign(names.size(), false);
}

void RecordsetData::deleteCurrent()
{
    if (!updatable)
        raiseReadOnly();
    currentRow();
    if (editMode == 2) {
        cancel();
        return;
    }
    if (editMode == 1)
        cancel();
    original = rows[static_cast<std::size_t>(position)];
    editMode = 1;
    assigned.assign(names.size(), false);
    // The same row identification as Update, as a DELETE.
    QSqlDriver *driver = database.driver();
    std::vector<int> keys = keyColumns;
    if (keys.empty()) {
        for (int i = 0; i < names.size(); ++i)
            keys.push_back(i);
    }
    QStringList where;
    QList<QVariant> values;
    for (int i : keys) {
        const Variant &old = original[static_cast<std::size_t>(i)];
        const QString name = driver->escapeIdentifier(names.at(i), QSqlDriver::FieldName);
        if (old.isNull() || old.isEmpty()) {
            where << name + u" IS NULL"_s;
        } else {
            where << name + u" = ?"_s;
            values << toDatabaseValue(old);
        }
    }
    editMode = 0;
    original.clear();
    QSqlQuery query(database);
    if (!query.prepare(u"DELETE FROM %1 WHERE %2"_s.arg(
            driver->escapeIdentifier(table, QSqlDriver::TableName), where.join(u" AND "_s))))
        raiseDatabaseError(query.lastError().text());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        raiseDatabaseError(query.lastError().text());
    if (query.numRowsAffected() == 0)
        raise(-2147217864,
            u"Row cannot be located for updating. Some values may have been changed "
            u"since it was last read."_s);
    rows.erase(rows.begin() + position);
    if (filtered) {
        const std::size_t origin = rowOrigin[static_cast<std::size_t>(position)];
        unfiltered.erase(unfiltered.begin() + static_cast<std::ptrdiff_t>(origin));
        rowOrigin.erase(rowOrigin.begin() + position);
        for (std::size_t &o : rowOrigin) {
            if (o > origin)
                --o;
        }
    }
    onDeletedRow = true;
}

namespace {

// A Filter or Find criterion: "field op value" clauses joined by AND and OR (AND first),
// with parentheses; op is =, <>, <, >, <=, >= or LIKE ("*" or "%" at either end); values
// are 'text' (quotes doubled inside), #date#, numbers or NULL.
class Criteria
{
public:
    Criteria(const QString &text, const RecordsetData &data)
        : m_text(text)
        , m_data(data)
    { }

    // Parses the whole text; raises 3001 when it is not a criterion.
    void parse()
    {
        m_root = parseOr();
        skipBlanks();
        if (m_pos < m_text.size())
            invalid();
    }
    bool matches(const std::vector<Variant> &row) const { return evaluate(*m_root, row); }

private:
    struct Node
    {
        enum Kind { And, Or, Test } kind = Test;
        std::unique_ptr<Node> left, right;
        int column = 0;
        QString op;
        Variant value;
    };

    [[noreturn]] static void invalid()
    {
        raise(3001,
            u"Arguments are of the wrong type, are out of acceptable range, or are in "
            u"conflict with one another."_s);
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    bool keyword(const QString &word)
    {
        skipBlanks();
        if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = m_pos + word.size();
        if (end < m_text.size() && (m_text.at(end).isLetterOrNumber() || m_text.at(end) == u'_'))
            return false;
        m_pos = end;
        return true;
    }
    std::unique_ptr<Node> parseOr()
    {
        auto left = parseAnd();
        while (keyword(u"or"_s)) {
            auto node = std::make_unique<Node>();
            node->kind = Node::Or;
            node->left = std::move(left);
            node->right = parseAnd();
            left = std::move(node);
        }
        return left;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto left = parseTest();
        while (keyword(u"and"_s)) {
            auto node = std::make_unique<Node>();
            node->kind = Node::And;
            node->left = std::move(left);
            node->right = parseTest();
            left = std::move(node);
        }
        return left;
    }
    std::unique_ptr<Node> parseTest()
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'(') {
            if (++m_depth > 50)
                invalid();
            ++m_pos;
            auto inner = parseOr();
            skipBlanks();
            if (m_pos >= m_text.size() || m_text.at(m_pos) != u')')
                invalid();
            ++m_pos;
            --m_depth;
            return inner;
        }
        auto node = std::make_unique<Node>();
        // Field name, bare or [bracketed].
        QString field;
        if (m_pos < m_text.size() && m_text.at(m_pos) == u'[') {
            const qsizetype close = m_text.indexOf(u']', m_pos);
            if (close < 0)
                invalid();
            field = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
        } else {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
                ++m_pos;
            field = m_text.mid(start, m_pos - start);
        }
        if (field.isEmpty())
            invalid();
        node->column = -1;
        for (int i = 0; i < m_data.names.size(); ++i) {
            if (m_data.names.at(i).compare(field, Qt::CaseInsensitive) == 0)
                node->column = i;
        }
        if (node->column < 0)
            invalid();
        skipBlanks();
        static const QString ops[] = { u"<="_s, u">="_s, u"<>"_s, u"="_s, u"<"_s, u">"_s };
        for (const QString &op : ops) {
            if (m_text.mid(m_pos, op.size()) == op) {
                node->op = op;
                m_pos += op.size();
                break;
            }
        }
        if (node->op.isEmpty()) {
            if (!keyword(u"like"_s))
                invalid();
            node->op = u"like"_s;
        }
        node->value = parseValue();
        return node;
    }
    Variant parseValue()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            invalid();
        const QChar c = m_text.at(m_pos);
        if (c == u'\'' || c == u'"') {
            QString text;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    invalid();
                if (m_text.at(m_pos) == c) {
                    if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == c) {
                        text += c;
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    return Variant(text);
                }
                text += m_text.at(m_pos++);
            }
        }
        if (c == u'#') {
            const qsizetype close = m_text.indexOf(u'#', m_pos + 1);
            double serial = 0;
            if (close < 0 || !detail::parseDate(m_text.mid(m_pos + 1, close - m_pos - 1), serial))
                invalid();
            m_pos = close + 1;
            return Variant::date(serial);
        }
        if (keyword(u"null"_s))
            return Variant::null();
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && !m_text.at(m_pos).isSpace() && m_text.at(m_pos) != u')')
            ++m_pos;
        // Numbers may be written as amounts: $50.00.
        QString digits = m_text.mid(start, m_pos - start);
        if (digits.startsWith(u'$'))
            digits.remove(0, 1);
        else if (digits.startsWith(u"-$"_s))
            digits.remove(1, 1);
        double number = 0;
        if (!detail::parseNumber(digits, number))
            invalid();
        return Variant(number);
    }
    bool evaluate(const Node &node, const std::vector<Variant> &row) const
    {
        if (node.kind == Node::And)
            return evaluate(*node.left, row) && evaluate(*node.right, row);
        if (node.kind == Node::Or)
            return evaluate(*node.left, row) || evaluate(*node.right, row);
        const Variant &field = row[static_cast<std::size_t>(node.column)];
        if (node.value.isNull()) {
            const bool isNull = field.isNull() || field.isEmpty();
            return node.op == u"="_s ? isNull : node.op == u"<>"_s ? !isNull : false;
        }
        if (field.isNull() || field.isEmpty())
            return false;
        if (node.op == u"like"_s) {
            QString pattern = node.value.toString();
            const QString text = field.toString();
            const bool head = pattern.startsWith(u'*') || pattern.startsWith(u'%');
            const bool tail
                = pattern.size() > 1 && (pattern.endsWith(u'*') || pattern.endsWith(u'%'));
            pattern = pattern.mid(head ? 1 : 0);
            if (tail)
                pattern.chop(1);
            if (head && tail)
                return text.contains(pattern, Qt::CaseInsensitive);
            if (head)
                return text.endsWith(pattern, Qt::CaseInsensitive);
            if (tail)
                return text.startsWith(pattern, Qt::CaseInsensitive);
            return text.compare(pattern, Qt::CaseInsensitive) == 0;
        }
        ops::Order order;
        if (node.value.type() == VarType::Date && field.isString()) {
            // A date kept as text (SQLite has no date type): compared as the date it spells.
            double serial = 0;
            if (!detail::parseDate(field.stringValue(), serial))
                return false;
            const double wanted = node.value.dateValue();
            order = serial < wanted ? ops::Order::Less
                : serial > wanted   ? ops::Order::Greater
                                    : ops::Order::Equal;
        } else if (field.isString() && node.value.isString()) {
            const int c
                = field.stringValue().compare(node.value.stringValue(), Qt::CaseInsensitive);
            order = c < 0 ? ops::Order::Less : c > 0 ? ops::Order::Greater : ops::Order::Equal;
        } else {
            try {
                // The value converts to the field's kind: a number text to a number.
                order = ops::compare(field, node.value, !field.isString(), !node.value.isString());
            } catch (const Error &) {
                return false;
            }
        }
        if (node.op == u"="_s)
            return order == ops::Order::Equal;
        if (node.op == u"<>"_s)
            return order != ops::Order::Equal;
        if (node.op == u"<"_s)
            return order == ops::Order::Less;
        if (node.op == u">"_s)
            return order == ops::Order::Greater;
        if (node.op == u"<="_s)
            return order != ops::Order::Greater;
        return order != ops::Order::Less;
    }

    QString m_text;
    const RecordsetData &m_data;
    qsizetype m_pos = 0;
    int m_depth = 0;
    std::unique_ptr<Node> m_root;
};

} // namespace

void RecordsetData::clearFilter()
{
    if (!filtered)
        return;
    for (std::size_t i = 0; i < rows.size(); ++i)
        unfiltered[rowOrigin[i]] = rows[i];
    rows = std::move(unfiltered);
    unfiltered.clear();
    rowOrigin.clear();
    filtered = false;
    filter.clear();
    position = 0;
    onDeletedRow = false;
}

void RecordsetData::setFilter(const QString &criteria)
{
    commit();
    Criteria parsed(criteria, *this);
    parsed.parse();
    clearFilter();
    unfiltered = rows;
    rows.clear();
    for (std::size_t i = 0; i < unfiltered.size(); ++i) {
        if (parsed.matches(unfiltered[i])) {
            rows.push_back(unfiltered[i]);
            rowOrigin.push_back(i);
        }
    }
    filtered = true;
    filter = criteria;
    position = 0;
    onDeletedRow = false;
}

namespace {

// Find: the next row (or previous, direction < 0) matching criteria, from the current one
// after skip rows; EOF or BOF when none does.
bool findRow(RecordsetData &data, const QString &criteria, std::int64_t skip, int direction)
{
    Criteria parsed(criteria, data);
    parsed.parse();
    const auto count = static_cast<std::int64_t>(data.rows.size());
    std::int64_t at = data.position + (direction < 0 ? -skip : skip);
    for (; at >= 0 && at < count; at += direction < 0 ? -1 : 1) {
        if (parsed.matches(data.rows[static_cast<std::size_t>(at)])) {
            data.position = at;
            return true;
        }
    }
    data.position = direction < 0 ? -1 : count; // BOF or EOF when nothing matches
    return false;
}

} // namespace

AdoRecordset::AdoRecordset(std::shared_ptr<DatabaseProvider> provider)
    : m_provider(std::move(provider))
    , m_data(std::make_shared<RecordsetData>())
{ }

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
    if (args.size() > 2 && !args[2].isMissing())
        m_cursorType = args[2].toLong();
    if (args.size() > 3 && !args[3].isMissing())
        m_lockType = args[3].toLong();
    const int options = args.size() > 4 && !args[4].isMissing() ? args[4].toLong() : -1;
    const QString table = sourceTable(source);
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
    if (m_lockType > 1) {
        // Updatable over one table of the catalogue; anything else stays read-only.
        const QString known = table.isEmpty() ? QString() : catalogueTable(db, table);
        if (!known.isEmpty()) {
            m_data->updatable = true;
            m_data->database = db;
            m_data->table = known;
            const QSqlIndex key = db.primaryIndex(known);
            for (int i = 0; i < key.count(); ++i) {
                qsizetype column = -1;
                for (qsizetype c = 0; c < m_data->names.size(); ++c) {
                    if (m_data->names.at(c).compare(key.fieldName(i), Qt::CaseInsensitive) == 0)
                        column = c;
                }
                if (column < 0) {
                    m_data->keyColumns.clear();
                    break;
                }
                m_data->keyColumns.push_back(static_cast<int>(column));
            }
        }
    }
}

void AdoRecordset::setFields(const Variant &names, const Variant &values)
{
    if (names.isArray()) {
        if (!values.isArray()
            || values.arrayValue()->items.size() != names.arrayValue()->items.size())
            raise(3001,
                u"Arguments are of the wrong type, are out of acceptable range, or are in "
                u"conflict with one another."_s);
        const auto &keys = names.arrayValue()->items;
        for (std::size_t i = 0; i < keys.size(); ++i)
            m_data->setField(fieldIndex(*m_data, keys[i]), values.arrayValue()->items[i]);
        return;
    }
    m_data->setField(fieldIndex(*m_data, names), values);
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
    array->upper = { columns - 1, static_cast<std::int32_t>(wanted) - 1 };
    array->items.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(wanted));
    for (std::int64_t r = 0; r < wanted; ++r) {
        const auto &row = m_data->rows[static_cast<std::size_t>(m_data->position + r)];
        for (std::int32_t c = 0; c < columns; ++c)
            array->items[static_cast<std::size_t>(c + r * columns)]
                = row[static_cast<std::size_t>(c)];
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
        return Variant(!m_data->onDeletedRow && m_data->position >= total);
    }
    if (name == u"bof"_s) {
        requireOpen();
        return Variant(!m_data->onDeletedRow && (m_data->position < 0 || total == 0));
    }
    if (name == u"addnew"_s) {
        requireOpen();
        m_data->addNew();
        if (!args.empty() && !args[0].isMissing()) {
            // AddNew fields, values: added at once.
            setFields(args[0], args.size() > 1 ? args[1] : Variant());
            m_data->commit();
        }
        return Variant();
    }
    if (name == u"update"_s) {
        requireOpen();
        if (!args.empty() && !args[0].isMissing())
            setFields(args[0], args.size() > 1 ? args[1] : Variant());
        m_data->commit();
        return Variant();
    }
    if (name == u"cancelupdate"_s) {
        requireOpen();
        m_data->cancel();
        return Variant();
    }
    if (name == u"delete"_s) {
        requireOpen();
        m_data->deleteCurrent();
        return Variant();
    }
    if (name == u"filter"_s) {
        requireOpen();
        if (m_data->filtered)
            return Variant(m_data->filter);
        return Variant(static_cast<std::int32_t>(0)); // adFilterNone
    }
    if (name == u"find"_s) {
        requireOpen();
        if (args.empty() || args[0].isMissing())
            raise(err::WrongArgumentCount);
        m_data->commit();
        m_data->onDeletedRow = false;
        const std::int64_t skip = args.size() > 1 && !args[1].isMissing() ? args[1].toLong() : 0;
        const int direction = args.size() > 2 && !args[2].isMissing() ? args[2].toLong() : 1;
        if (args.size() > 3 && !args[3].isMissing()) {
            // Start: adBookmarkFirst (1) or adBookmarkLast (2).
            const int start = args[3].toLong();
            m_data->position = start == 2 ? static_cast<std::int64_t>(m_data->rows.size()) - 1 : 0;
        }
        if (m_data->position < 0
            || m_data->position >= static_cast<std::int64_t>(m_data->rows.size()))
            raiseNoCurrentRecord();
        findRow(*m_data, args[0].toString(), skip, direction);
        return Variant();
    }
    if (name == u"editmode"_s) {
        requireOpen();
        return Variant(static_cast<std::int32_t>(m_data->editMode));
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
        if (m_data->editMode != 0)
            raise(3219, u"Operation is not allowed in this context."_s);
        m_data->open = false;
        m_data = std::make_shared<RecordsetData>();
        return Variant();
    }
    const bool moving = name == u"movenext"_s || name == u"moveprevious"_s || name == u"movefirst"_s
        || name == u"movelast"_s || name == u"move"_s;
    if (moving) {
        requireOpen();
        m_data->commit(); // moving off an edited row updates it, as in ADO
    }
    const auto rowCount = static_cast<std::int64_t>(m_data->rows.size());
    if (name == u"movenext"_s) {
        if (m_data->onDeletedRow) {
            // Delete already left the position on the following row.
            m_data->onDeletedRow = false;
            return Variant();
        }
        if (m_data->position >= rowCount)
            raiseNoCurrentRecord();
        ++m_data->position;
        return Variant();
    }
    if (name == u"moveprevious"_s) {
        m_data->onDeletedRow = false;
        if (m_data->position < 0)
            raiseNoCurrentRecord();
        --m_data->position;
        return Variant();
    }
    if (name == u"movefirst"_s) {
        m_data->onDeletedRow = false;
        m_data->position = 0;
        return Variant();
    }
    if (name == u"movelast"_s) {
        m_data->onDeletedRow = false;
        m_data->position = rowCount > 0 ? rowCount - 1 : 0;
        return Variant();
    }
    if (name == u"move"_s) {
        if (args.empty() || args[0].isMissing())
            raise(err::WrongArgumentCount);
        const std::int64_t step = args[0].toLong();
        if ((step > 0 && m_data->position >= rowCount) || (step < 0 && m_data->position < 0))
            raiseNoCurrentRecord();
        m_data->onDeletedRow = false;
        // Moving past either end stops at EOF or BOF.
        m_data->position = std::clamp<std::int64_t>(m_data->position + step, -1, rowCount);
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
    if (name == u"cursortype"_s)
        return Variant(static_cast<std::int32_t>(m_cursorType));
    if (name == u"locktype"_s)
        return Variant(static_cast<std::int32_t>(m_lockType));
    if (name == u"cursorlocation"_s)
        return Variant(static_cast<std::int32_t>(3)); // adUseClient
    raise(err::NoSuchMember);
}

void AdoRecordset::put(const QString &name, Args args, const Variant &value, bool)
{
    if (name.isEmpty() || name == u"collect"_s || name == u"fields"_s) {
        // rs("name") = value, rs.Fields(0) = value
        requireOpen();
        if (args.empty() || args[0].isMissing())
            raise(err::WrongArgumentCount);
        m_data->setField(fieldIndex(*m_data, args[0]), value);
        return;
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
    if (name == u"filter"_s) {
        requireOpen();
        if (value.isEmpty() || (!value.isString() && value.toLong() == 0)
            || (value.isString() && value.stringValue().trimmed().isEmpty())) {
            m_data->commit();
            m_data->clearFilter();
            return;
        }
        if (!value.isString())
            raise(3001,
                u"Arguments are of the wrong type, are out of acceptable range, or are in "
                u"conflict with one another."_s);
        m_data->setFilter(value.stringValue());
        return;
    }
    if (name == u"cursortype"_s) {
        m_cursorType = value.toLong();
        return;
    }
    if (name == u"locktype"_s) {
        m_lockType = value.toLong();
        return;
    }
    if (name == u"cursorlocation"_s)
        return; // every recordset is a client cursor holding its rows
    raise(err::NoSuchMember);
}

} // namespace script
