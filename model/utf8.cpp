// UTF-8, strict about overlong forms and range.
#include "utf8.h"

namespace posquill {

Utf8Read read_utf8(std::string_view s, std::size_t i) {
    const auto byte = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80)
        return {1, lead, true};
    // The lead's high bits give the sequence length, and min is the least value that length may
    // hold. For example, C0 80 decodes to 0, below 0x80, so that overlong form is not well formed.
    if ((lead & 0xE0) == 0xC0)
        len = 2, c = lead & 0x1F, min = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        len = 3, c = lead & 0x0F, min = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        len = 4, c = lead & 0x07, min = 0x10000;
    else
        return {1, lead, false}; // a continuation byte or no lead at all
    std::size_t n = 1;
    // This stops at the end of s or at the first byte that is not a continuation byte. A truncated
    // sequence then reports n below len, and its code holds only the bits read so far.
    for (; n < len && i + n < s.size() && (byte(i + n) & 0xC0) == 0x80; ++n)
        c = (c << 6) | (byte(i + n) & 0x3F);
    // The upper bound rejects leads F5..F7, which pass the four-byte mask: F5 80 80 80 gives
    // 0x140000.
    return {n, c, n == len && c >= min && c <= 0x10FFFF};
}

// Only the second byte's range A0..BF separates these forms from ED 80..9F, which are ordinary
// characters below U+D800.
bool surrogate_form_at(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xED &&
           (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0 &&
           (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80;
}

// Each continuation byte carries six bits, and the lead carries the rest. For example, U+00E9
// becomes C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace posquill
