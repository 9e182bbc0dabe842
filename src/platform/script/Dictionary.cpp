#include "platform/script/Dictionary.h"

#include <cstring>

#include <QHash>

#include "platform/script/Error.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<ArrayData> toArray(const std::vector<Variant> &items)
{
    auto array = std::make_shared<ArrayData>();
    array->upper = { static_cast<std::int32_t>(items.size()) - 1 };
    array->items = items;
    return array;
}

const Variant &argument(Args args, std::size_t i)
{
    if (args.size() <= i || args[i].isMissing())
        raise(err::WrongArgumentCount);
    return args[i];
}

} // namespace

QString Dictionary::typeName() const
{
    return u"Dictionary"_s;
}

std::size_t Dictionary::KeyHash::operator()(const Key &key) const
{
    // A multiplicative mix of the number's bits (std::hash<double> hashes bytes, slowly);
    // 0 and -0 are equal keys and hash alike.
    std::uint64_t bits = 0;
    if (key.number != 0)
        std::memcpy(&bits, &key.number, sizeof bits);
    bits *= 0x9E3779B97F4A7C15ull;
    std::size_t h
        = static_cast<std::size_t>(bits ^ (bits >> 29)) ^ (static_cast<std::size_t>(key.kind) << 1);
    if (!key.text.isEmpty())
        h ^= qHash(key.text);
    if (key.object)
        h ^= std::hash<const void *>()(key.object);
    return h;
}

Dictionary::Key Dictionary::hashKey(const Variant &key) const
{
    Key k;
    switch (key.type()) {
    case VarType::Empty:
        k.kind = 0;
        break;
    case VarType::Null:
        k.kind = 1;
        break;
    case VarType::String:
        k.kind = 3;
        k.text = m_compareMode == 0 ? key.stringValue() : key.stringValue().toLower();
        break;
    case VarType::Object:
        k.kind = 4;
        k.object = key.objectValue().get();
        break;
    case VarType::Date:
        k.kind = 5;
        k.number = key.dateValue();
        break;
    case VarType::Boolean:
        k.kind = 6;
        k.number = key.boolValue() ? 1 : 0;
        break;
    case VarType::Array:
    case VarType::Error:
        raise(err::TypeMismatch);
    default:
        k.kind = 2;
        k.number = key.toDouble();
        break;
    }
    return k;
}

int Dictionary::find(const Variant &key) const
{
    const auto it = m_index.find(hashKey(key));
    return it == m_index.end() ? -1 : it->second;
}

int Dictionary::insert(const Variant &key, const Variant &item)
{
    const int index = static_cast<int>(m_keys.size());
    m_keys.push_back(key);
    try {
        m_items.push_back(item);
        m_index.emplace(hashKey(key), index);
    } catch (...) {
        // Out of memory: the dictionary stays as it was (shrinking does not allocate).
        m_keys.resize(static_cast<std::size_t>(index));
        m_items.resize(static_cast<std::size_t>(index));
        throw;
    }
    return index;
}

void Dictionary::removeAt(int index)
{
    m_index.erase(hashKey(m_keys[static_cast<std::size_t>(index)]));
    m_keys.erase(m_keys.begin() + index);
    m_items.erase(m_items.begin() + index);
    for (auto &entry : m_index) {
        if (entry.second > index)
            --entry.second;
    }
}

Variant Dictionary::item(const Variant &key)
{
    int index = find(key);
    if (index < 0)
        index = insert(key, Variant());
    return m_items[static_cast<std::size_t>(index)];
}

Variant Dictionary::get(const QString &name, Args args)
{
    if (name.isEmpty() || name == u"item"_s)
        return item(argument(args, 0));
    if (name == u"count"_s)
        return Variant(static_cast<std::int32_t>(m_keys.size()));
    if (name == u"exists"_s)
        return Variant(find(argument(args, 0)) >= 0);
    if (name == u"add"_s) {
        const Variant &key = argument(args, 0);
        if (find(key) >= 0)
            raise(err::KeyExists);
        const Variant &item = argument(args, 1);
        insert(key, item);
        return Variant();
    }
    if (name == u"items"_s)
        return Variant(toArray(m_items));
    if (name == u"keys"_s)
        return Variant(toArray(m_keys));
    if (name == u"remove"_s) {
        const int index = find(argument(args, 0));
        if (index < 0)
            raise(err::ElementNotFound);
        removeAt(index);
        return Variant();
    }
    if (name == u"removeall"_s) {
        m_keys.clear();
        m_items.clear();
        m_index.clear();
        return Variant();
    }
    if (name == u"comparemode"_s)
        return Variant(static_cast<std::int32_t>(m_compareMode));
    raise(err::NoSuchMember);
}

void Dictionary::put(const QString &name, Args args, const Variant &value, bool byReference)
{
    if (name.isEmpty() || name == u"item"_s) {
        const Variant &key = argument(args, 0);
        const Variant stored = byReference || !value.isObject() ? value : value.dereferenced();
        const int index = find(key);
        if (index < 0)
            insert(key, stored);
        else
            m_items[static_cast<std::size_t>(index)] = stored;
        return;
    }
    if (name == u"key"_s) {
        const int index = find(argument(args, 0));
        if (index < 0)
            raise(err::ElementNotFound);
        if (find(value) >= 0)
            raise(err::KeyExists);
        m_index.erase(hashKey(m_keys[static_cast<std::size_t>(index)]));
        m_keys[static_cast<std::size_t>(index)] = value;
        m_index.emplace(hashKey(value), index);
        return;
    }
    if (name == u"comparemode"_s) {
        if (!m_keys.empty())
            raise(err::InvalidCall);
        const int mode = value.toLong();
        if (mode < 0)
            raise(err::InvalidCall);
        m_compareMode = mode;
        return;
    }
    raise(err::NoSuchMember);
}

std::vector<Variant> Dictionary::enumerate()
{
    return m_keys;
}

} // namespace script
