#pragma once

#include <QString>

#include <optional>

// Script code as the directory tables keep it (report code pages, cleanup
// scripts): trimmed, every apostrophe stored as "///", in a column of 4000
// characters.
namespace core::storedcode {

// The column's size; a text must stay below it when trimmed (3999 characters
// are accepted, 4000 refused), and its stored form must fit in it.
inline constexpr int kColumnSize = 4000;

// The stored form of code as typed: trimmed, "'" as "///".
inline QString toStored(const QString &shown)
{
    return shown.trimmed().replace(QStringLiteral("'"), QStringLiteral("///"));
}

// The code as shown: trimmed, "///" back to "'"; empty for NULL.
inline QString fromStored(const std::optional<QString> &stored)
{
    if (!stored)
        return {};
    return stored->trimmed().replace(QStringLiteral("///"), QStringLiteral("'"));
}

// Whether the typed text passes the length test (trimmed, below 4000).
inline bool fitsTyped(const QString &shown)
{
    return shown.trimmed().size() < kColumnSize;
}

// Whether the stored form fits the column (apostrophes count three times).
inline bool fitsStored(const QString &shown)
{
    return toStored(shown).size() <= kColumnSize;
}

} // namespace core::storedcode
