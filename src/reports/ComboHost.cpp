#include "reports/ComboHost.h"

#include "platform/script/Error.h"
#include "reports/QueryPanel.h"

namespace reports {

using namespace Qt::StringLiterals;
using script::Variant;

namespace {

constexpr int kInvalidPropertyArrayIndex = 381;

void expectArguments(script::Args args, std::size_t least, std::size_t most)
{
    if (args.size() < least || args.size() > most)
        script::raise(script::err::WrongArgumentCount);
}

} // namespace

ComboHost::ComboHost(QueryPanel &panel, int index)
    : m_panel(panel)
    , m_index(index)
{ }

QString ComboHost::typeName() const
{
    return u"ComboBox"_s;
}

int ComboHost::itemIndex(const Variant &value, bool allowEnd) const
{
    const int count = int(m_panel.dropDown(m_index).items.size());
    const int item = value.toLong();
    if (item < 0 || item > count || (item == count && !allowEnd))
        script::raise(kInvalidPropertyArrayIndex, u"Invalid property array index"_s);
    return item;
}

Variant ComboHost::get(const QString &name, script::Args args)
{
    const DropDown &dropDown = m_panel.dropDown(m_index);
    if (name.isEmpty() || name == u"text") {
        expectArguments(args, 0, 0);
        return Variant(dropDown.text);
    }
    if (name == u"listindex") {
        expectArguments(args, 0, 0);
        return Variant(std::int32_t(dropDown.current));
    }
    if (name == u"listcount") {
        expectArguments(args, 0, 0);
        return Variant(std::int32_t(dropDown.items.size()));
    }
    if (name == u"list") {
        expectArguments(args, 1, 1);
        // An index past the end reads as an empty text, as in a combo box.
        const int item = args[0].toLong();
        return Variant(item >= 0 ? dropDown.items.value(item) : QString());
    }
    if (name == u"visible") {
        expectArguments(args, 0, 0);
        return Variant(dropDown.visible && m_panel.isShown());
    }
    if (name == u"additem" || name == u"removeitem" || name == u"clear") {
        call(name, args);
        return {};
    }
    script::raise(script::err::NoSuchMember);
}

void ComboHost::put(const QString &name, script::Args args, const Variant &value, bool byReference)
{
    if (byReference)
        script::raise(script::err::IllegalAssignment);
    if (name.isEmpty() || name == u"text") {
        expectArguments(args, 0, 0);
        m_panel.setText(m_index, value.isNull() ? QString() : value.toString());
        return;
    }
    if (name == u"listindex") {
        expectArguments(args, 0, 0);
        const int item = value.toLong();
        if (item < -1 || item >= m_panel.dropDown(m_index).items.size())
            script::raise(kInvalidPropertyArrayIndex, u"Invalid property value"_s);
        m_panel.choose(m_index, item);
        return;
    }
    script::raise(script::err::NoSuchMember);
}

void ComboHost::call(const QString &name, script::Args args)
{
    if (name == u"additem") {
        expectArguments(args, 1, 2);
        const int position
            = args.size() > 1 && !args[1].isMissing() ? itemIndex(args[1], true) : -1;
        m_panel.addItem(m_index, args[0].toString(), position);
        return;
    }
    if (name == u"removeitem") {
        expectArguments(args, 1, 1);
        m_panel.removeItem(m_index, itemIndex(args[0], false));
        return;
    }
    if (name == u"clear") {
        expectArguments(args, 0, 0);
        m_panel.clear(m_index);
        return;
    }
    get(name, args);
}

} // namespace reports
