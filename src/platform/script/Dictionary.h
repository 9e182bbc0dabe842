#pragma once

#include <vector>

#include <QString>

#include "platform/script/Object.h"

namespace script {

// Scripting.Dictionary: keys in insertion order; Item (the default member) adds an Empty entry
// when read with a new key, as the original does. Keys of different subtypes differ ("1" and 1),
// numbers compare by value; CompareMode 1 makes string keys case-insensitive.
class Dictionary : public Object
{
public:
    QString typeName() const override;
    Variant get(const QString &name, Args args) override;
    void put(const QString &name, Args args, const Variant &value, bool byReference) override;
    std::vector<Variant> enumerate() override;

    std::size_t count() const { return m_keys.size(); }
    // d(key) as a value: the item, after adding the key with an Empty item when it is missing
    // (as VBScript's Item does).
    Variant item(const Variant &key);
    bool getItem(const Variant &key, Variant &value) override
    {
        value = item(key);
        return true;
    }

private:
    struct Key
    {
        int kind = 0;
        double number = 0;
        QString text;
        const void *object = nullptr;
        bool operator==(const Key &other) const
        {
            return kind == other.kind && number == other.number && text == other.text
                && object == other.object;
        }
    };

    Key hashKey(const Variant &key) const;
    static std::size_t hashOf(const Key &key);
    int find(const Variant &key) const;
    int insert(const Variant &key, const Variant &item);
    void removeAt(int index);
    // The open-addressed index over the entries (slots hold entry numbers, -1 when free).
    void place(std::size_t hash, int index);
    void rebuildIndex(std::size_t size);

    std::vector<Variant> m_keys;
    std::vector<Variant> m_items;
    std::vector<Key> m_lookupKeys; // m_keys as compared (text keys folded in text mode)
    std::vector<std::size_t> m_hashes; // hashOf(m_lookupKeys[i])
    std::vector<int> m_slots; // a power of two in size, at most half full
    int m_compareMode = 0;
};

} // namespace script
