#pragma once

#include <QString>
#include <QStringView>

namespace core {

// Character classes of the credential rules, by the character's code in the
// single-byte range; any other character (a Chinese character, say) is in no
// class.
bool isDigitClass(QChar c);
bool isUpperClass(QChar c); // codes 60 to 90: capitals and the five signs < = > ? @
bool isLowerClass(QChar c); // codes 97 to 122
bool isAllowedClass(QChar c); // a digit or a code from 33 to 126

// 6 to 16 characters, every one in the allowed class.
bool hasCredentialShape(QStringView text);
// At least one digit, one upper and one lower character.
bool hasMixedComposition(QStringView text);

// Sign-in: the user-name rule (skipped for "test"); `name` is trimmed.
bool signInUserNameAcceptable(const QString &name);
// Sign-in: the password rule (skipped when the user name is "test").
bool signInPasswordAcceptable(const QString &name, const QString &password);

} // namespace core
