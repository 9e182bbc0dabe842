#pragma once

#include <vector>

#include <QHash>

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

private:
    QString hashKey(const Variant &key) const;
    int find(const Variant &key) const;
    int insert(const Variant &key, const Variant &item);
    void removeAt(int index);

    std::vector<Variant> m_keys;
    std::vector<Variant> m_items;
    QHash<QString, int> m_index;
    int m_compareMode = 0;
};

} // namespace script
