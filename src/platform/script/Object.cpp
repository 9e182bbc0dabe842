#include "platform/script/Object.h"

#include "platform/script/Error.h"

namespace script {

Variant Object::get(const QString &, Args)
{
    raise(err::NoSuchMember);
}

void Object::put(const QString &, Args, const Variant &, bool)
{
    raise(err::NoSuchMember);
}

void Object::call(const QString &name, Args args)
{
    get(name, args);
}

std::vector<Variant> Object::enumerate()
{
    raise(err::NotACollection);
}

} // namespace script
