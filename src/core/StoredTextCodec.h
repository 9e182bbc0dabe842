#pragma once

// The stored form of the program's fixed texts: UTF-8 bytes mixed with a key
// stream and written as letters, two per byte. Shared by the build-time
// generator and the run-time routine, so it depends on the standard library only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core::detail {

inline constexpr std::string_view kStoredAlphabet = "KQWMZXNBVCRTYPLH";
inline constexpr std::uint32_t kStoredKey = 0x5A17C0DEu;

inline std::uint8_t storedKeyByte(std::uint32_t &state)
{
    // xorshift32
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return std::uint8_t(state >> 24);
}

inline std::string encodeStoredText(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    std::uint32_t state = kStoredKey ^ std::uint32_t(utf8.size() * 2654435761u);
    if (state == 0)
        state = kStoredKey;
    for (unsigned char c : utf8) {
        const std::uint8_t b = std::uint8_t(c ^ storedKeyByte(state));
        out.push_back(kStoredAlphabet[b >> 4]);
        out.push_back(kStoredAlphabet[b & 0x0F]);
    }
    return out;
}

// Returns nothing when `stored` is not a stored text.
inline std::optional<std::string> decodeStoredText(std::string_view stored)
{
    if (stored.size() % 2 != 0)
        return std::nullopt;
    const std::size_t n = stored.size() / 2;
    std::string out;
    out.reserve(n);
    std::uint32_t state = kStoredKey ^ std::uint32_t(n * 2654435761u);
    if (state == 0)
        state = kStoredKey;
    for (std::size_t i = 0; i < n; ++i) {
        const auto hi = kStoredAlphabet.find(stored[2 * i]);
        const auto lo = kStoredAlphabet.find(stored[2 * i + 1]);
        if (hi == std::string_view::npos || lo == std::string_view::npos)
            return std::nullopt;
        out.push_back(char(std::uint8_t((hi << 4) | lo) ^ storedKeyByte(state)));
    }
    return out;
}

} // namespace core::detail
