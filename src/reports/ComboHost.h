#pragma once

// A drop-down of the query panel as report code sees it: the objects Combo1
// to Combo5 are drop-downs A to E.
//
// Members (VBScript names, any case): Text (also the default member),
// ListIndex, ListCount, List(i), AddItem item [, index], RemoveItem index,
// Clear, Visible (read only). Assigning Text or ListIndex changes the panel,
// which the user then sees. A bad index raises error 381, as a combo box
// does.

#include "platform/script/Object.h"

namespace reports {

class QueryPanel;

class ComboHost : public script::Object
{
public:
    ComboHost(QueryPanel &panel, int index);

    QString typeName() const override;
    script::Variant get(const QString &name, script::Args args) override;
    void put(const QString &name, script::Args args, const script::Variant &value,
        bool byReference) override;
    void call(const QString &name, script::Args args) override;

private:
    int itemIndex(const script::Variant &value, bool allowEnd) const;

    QueryPanel &m_panel;
    int m_index;
};

} // namespace reports
