#pragma once

#include <QString>

namespace core {

// Passwords in mm.密码 are kept as a salted hash that fits nvarchar(20):
// "$" + 8 characters of base64 salt (6 random bytes) + 11 characters of base64
// (no padding) of the first 8 bytes of PBKDF2-HMAC-SHA256 over the UTF-8
// password, 120,000 rounds. Typed passwords never contain "$" (punctuation is
// refused in passwords and stripped at sign-in), so the marker tells a hash
// from a plain-text password written by hand or by an override statement.
class PasswordHash
{
public:
    static constexpr int kRounds = 120000;
    static constexpr int kLength = 20;

    // A new hash with a fresh random salt.
    static QString hash(const QString &password);

    // Whether `stored` has the form of a hash.
    static bool isHash(const QString &stored);

    // Whether `typed` matches `stored`: a hash is recomputed with its salt, a
    // plain-text value is compared as it stands (the caller then replaces it
    // with a hash). Comparison in constant time.
    static bool verify(const QString &stored, const QString &typed);

    // The hash of `password` with a given salt (6 bytes); for tests.
    static QString hashWithSalt(const QString &password, const QByteArray &salt);
};

} // namespace core
