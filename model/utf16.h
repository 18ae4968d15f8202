// UTF-16: the surrogate arithmetic, and conversion to and from UTF-8 for the boundary to the
// wide-character Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace posquill {

constexpr bool is_high_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
constexpr bool is_low_surrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character a high and a low surrogate stand for together.
constexpr char32_t from_surrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

struct SurrogatePair {
    char16_t high;
    char16_t low;
};
// The two halves of a character above U+FFFF.
constexpr SurrogatePair to_surrogates(char32_t c) {
    return {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
            static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
}

// Malformed input (bad UTF-8, a lone surrogate) becomes U+FFFD rather than being dropped,
// so a bad byte can never join its neighbours into another character.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

} // namespace posquill
