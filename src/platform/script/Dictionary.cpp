#include "platform/script/Dictionary.h"

#include <algorithm>
#include <bit>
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

namespace {

std::uint64_t numberBits(int kind, double number)
{
    // 0 and -0 are equal keys and hash alike.
    std::uint64_t bits = 0;
    if (number != 0)
        std::memcpy(&bits, &number, sizeof bits);
    return bits ^ (static_cast<std::uint64_t>(kind) << 56);
}

// Mixes every bit into the low ones, which pick the slot (doubles of small integers have
// their low bits all zero).
std::size_t mixed(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}

constexpr int kNumberKey = 2;

} // namespace

std::size_t Dictionary::hashOf(const Key &key)
{
    std::uint64_t h = numberBits(key.kind, key.number);
    if (!key.text.isEmpty())
        h ^= qHash(key.text);
    if (key.object)
        h ^= reinterpret_cast<std::uintptr_t>(key.object);
    return mixed(h);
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
        k.kind = kNumberKey;
        k.number = key.toDouble();
        break;
    }
    return k;
}

int Dictionary::find(const Variant &key) const
{
    if (m_keys.empty())
        return -1;
    const std::size_t mask = m_slots.size() - 1;
    double number = 0;
    bool isNumber = true;
    switch (key.type()) {
    case VarType::Integer:
        number = key.intValue();
        break;
    case VarType::Long:
        number = key.longValue();
        break;
    case VarType::Double:
        number = key.doubleValue();
        break;
    case VarType::Byte:
        number = key.byteValue();
        break;
    default:
        isNumber = false;
        break;
    }
    if (isNumber) {
        // The common integer keys: no key record built.
        const std::size_t hash = mixed(numberBits(kNumberKey, number));
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const int index = m_slots[i];
            if (index < 0)
                return -1;
            const auto at = static_cast<std::size_t>(index);
            if (m_hashes[at] == hash && m_lookupKeys[at].kind == kNumberKey
                && m_lookupKeys[at].number == number)
                return index;
        }
    }
    const Key wanted = hashKey(key);
    const std::size_t hash = hashOf(wanted);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const int index = m_slots[i];
        if (index < 0)
            return -1;
        if (m_hashes[static_cast<std::size_t>(index)] == hash
            && m_lookupKeys[static_cast<std::size_t>(index)] == wanted)
            return index;
    }
}

void Dictionary::place(std::size_t hash, int index)
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = hash & mask;
    while (m_slots[i] >= 0)
        i = (i + 1) & mask;
    m_slots[i] = index;
}

void Dictionary::rebuildIndex(std::size_t size)
{
    if (size == m_slots.size()) {
        // In place: removing or renaming keys must not need memory.
        std::fill(m_slots.begin(), m_slots.end(), -1);
    } else {
        std::vector<int> fresh(size, -1);
        m_slots.swap(fresh);
    }
    for (std::size_t i = 0; i < m_hashes.size(); ++i)
        place(m_hashes[i], static_cast<int>(i));
}

int Dictionary::insert(const Variant &key, const Variant &item)
{
    const int index = static_cast<int>(m_keys.size());
    Key lookup = hashKey(key);
    const std::size_t hash = hashOf(lookup);
    try {
        m_keys.push_back(key);
        m_items.push_back(item);
        m_lookupKeys.push_back(std::move(lookup));
        m_hashes.push_back(hash);
        if (m_slots.size() < 2 * m_keys.size())
            rebuildIndex(std::bit_ceil(std::max<std::size_t>(16, 4 * m_keys.size())));
        else
            place(hash, index);
    } catch (...) {
        // Out of memory: the dictionary stays as it was (shrinking does not allocate, and
        // the index was not given the new entry: placing it is the last step).
        const auto size = static_cast<std::size_t>(index);
        m_keys.resize(size);
        m_items.resize(size);
        m_lookupKeys.resize(size);
        m_hashes.resize(size);
        throw;
    }
    return index;
}

void Dictionary::removeAt(int index)
{
    m_keys.erase(m_keys.begin() + index);
    m_items.erase(m_items.begin() + index);
    m_lookupKeys.erase(m_lookupKeys.begin() + index);
    m_hashes.erase(m_hashes.begin() + index);
    rebuildIndex(m_slots.size());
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
        m_lookupKeys.clear();
        m_hashes.clear();
        m_slots.clear();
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
        const auto at = static_cast<std::size_t>(index);
        Key lookup = hashKey(value);
        m_hashes[at] = hashOf(lookup);
        m_lookupKeys[at] = std::move(lookup);
        m_keys[at] = value;
        rebuildIndex(m_slots.size());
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
