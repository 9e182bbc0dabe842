#pragma once

#include <vector>

#include <QString>

#include "platform/script/Variant.h"

namespace script {

// An object the script can use: host objects (Combo1 … Combo5), the built-in objects
// (Scripting.Dictionary, RegExp, ADODB) and instances of script classes.
//
// Member names arrive in lower case. An empty name is the default member, so rs("name"),
// Combo1 (as a value) and dict(key) = v reach get()/put() with an empty name. A member that does
// not exist throws script::Error 438 (the defaults below do that); failures inside a member
// throw script::Error with VBScript's number, which the script sees in Err.
class Object
{
public:
    virtual ~Object() = default;

    // What TypeName reports.
    virtual QString typeName() const = 0;

    // Reads a property, or calls a method for its value.
    virtual Variant get(const QString &name, Args args);
    // Assigns a property. byReference is true for Set, false for Let.
    virtual void put(const QString &name, Args args, const Variant &value, bool byReference);
    // Calls a method whose value is not used; defaults to get().
    virtual void call(const QString &name, Args args);
    // The items For Each visits; throws 451 when the object is not a collection.
    virtual std::vector<Variant> enumerate();
    // obj(key) as a value, for objects that answer it without an argument list (a Dictionary):
    // sets value and returns true, or returns false and the caller uses get().
    virtual bool getItem(const Variant &key, Variant &value)
    {
        (void)key;
        (void)value;
        return false;
    }
};

} // namespace script
