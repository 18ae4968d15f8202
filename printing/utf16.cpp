// UTF-8 <-> UTF-16 conversion, strict about overlong forms, surrogates and range.
#include "utf16.h"

#include <cstdint>

namespace posquill {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Code points from 0x10000 on become a pair: subtract 0x10000, then the top ten bits go into the
// high half and the low ten into the low half. U+1F600 gives 0xF600, then 0xD83D and 0xDE00.
void put_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// One to four bytes by range. utf16_to_utf8 never hands it anything above 0x10FFFF or a lone
// surrogate, because those become U+FFFD first.
void put_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (lead < 0x80) {
            len = 1, c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            len = 2, c = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            len = 3, c = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            len = 4, c = lead & 0x07, min = 0x10000;
        } else {
            // A stray continuation byte, or a lead of 0xF8 and up, begins no character. It becomes
            // one replacement and consumes exactly one byte.
            put_utf16(out, REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t n = 1;
        // Stops at the first byte that is not a continuation, without consuming it, so that byte
        // begins the next character. E2 82 41 gives U+FFFD, then 'A'.
        for (; n < len && i + n < text.size(); ++n) {
            const auto b = static_cast<std::uint8_t>(text[i + n]);
            if ((b & 0xC0) != 0x80)
                break;
            c = (c << 6) | (b & 0x3F);
        }
        // min rejects overlong forms: C0 80 decodes to 0, which is below 0x80. The range and
        // surrogate checks reject values UTF-16 cannot carry as one character.
        const bool bad = n < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF);
        put_utf16(out, bad ? REPLACEMENT : c);
        i += n;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Only a high surrogate followed at once by a low one combines. D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = REPLACEMENT;
        }
        put_utf8(out, c);
    }
    return out;
}

} // namespace posquill
