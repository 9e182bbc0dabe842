#include "platform/script/Dictionary.h"

#include "platform/script/Error.h"
#include "platform/script/Format.h"

namespace script {

using namespace Qt::StringLiterals;

namespace {

std::shared_ptr<ArrayData> toArray(const std::vector<Variant> &items)
{
    auto array = std::make_shared<ArrayData>();
    array->upper = {static_cast<std::int32_t>(items.size()) - 1};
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

QString Dictionary::hashKey(const Variant &key) const
{
    switch (key.type()) {
    case VarType::Empty:
        return u"e"_s;
    case VarType::Null:
        return u"z"_s;
    case VarType::String:
        return u"s"_s + (m_compareMode == 0 ? key.stringValue() : key.stringValue().toLower());
    case VarType::Object:
        return u"o"_s + QString::number(reinterpret_cast<quintptr>(key.objectValue().get()), 16);
    case VarType::Date:
        return u"d"_s + detail::formatNumber(key.dateValue(), 17);
    case VarType::Boolean:
        return key.boolValue() ? u"b1"_s : u"b0"_s;
    case VarType::Array:
        raise(err::TypeMismatch);
    default:
        return u"n"_s + detail::formatNumber(key.toDouble(), 17);
    }
}

int Dictionary::find(const Variant &key) const
{
    return m_index.value(hashKey(key), -1);
}

int Dictionary::insert(const Variant &key, const Variant &item)
{
    const int index = static_cast<int>(m_keys.size());
    m_index.insert(hashKey(key), index);
    m_keys.push_back(key);
    m_items.push_back(item);
    return index;
}

void Dictionary::removeAt(int index)
{
    m_index.remove(hashKey(m_keys[static_cast<std::size_t>(index)]));
    m_keys.erase(m_keys.begin() + index);
    m_items.erase(m_items.begin() + index);
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        if (it.value() > index)
            --it.value();
    }
}

Variant Dictionary::get(const QString &name, Args args)
{
    if (name.isEmpty() || name == u"item"_s) {
        const Variant &key = argument(args, 0);
        int index = find(key);
        if (index < 0)
            index = insert(key, Variant());
        return m_items[static_cast<std::size_t>(index)];
    }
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
        m_index.remove(hashKey(m_keys[static_cast<std::size_t>(index)]));
        m_keys[static_cast<std::size_t>(index)] = value;
        m_index.insert(hashKey(value), index);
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
