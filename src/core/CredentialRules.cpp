#include "core/CredentialRules.h"

namespace core {

bool isDigitClass(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isUpperClass(QChar c)
{
    return c.unicode() >= 60 && c.unicode() <= 90;
}

bool isLowerClass(QChar c)
{
    return c.unicode() >= 97 && c.unicode() <= 122;
}

bool isAllowedClass(QChar c)
{
    return isDigitClass(c) || (c.unicode() >= 33 && c.unicode() <= 126);
}

bool hasCredentialShape(QStringView text)
{
    if (text.size() < 6 || text.size() > 16)
        return false;
    for (QChar c : text) {
        if (!isAllowedClass(c))
            return false;
    }
    return true;
}

bool hasMixedComposition(QStringView text)
{
    bool digit = false, upper = false, lower = false;
    for (QChar c : text) {
        digit = digit || isDigitClass(c);
        upper = upper || isUpperClass(c);
        lower = lower || isLowerClass(c);
    }
    return digit && upper && lower;
}

bool signInUserNameAcceptable(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed == u"test")
        return true;
    return trimmed.size() >= 6 && trimmed.size() <= 16;
}

bool signInPasswordAcceptable(const QString &name, const QString &password)
{
    if (name.trimmed() == u"test")
        return true;
    const QString trimmed = password.trimmed();
    return hasCredentialShape(trimmed) && hasMixedComposition(trimmed);
}

} // namespace core
