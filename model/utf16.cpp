// UTF-8 <-> UTF-16 conversion; a malformed sequence or a lone surrogate becomes U+FFFD.
#include "utf16.h"

#include "utf8.h"

namespace posquill {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Below U+10000 a value is one unit; above it, two. For example, U+1F600 leaves 0xF600 after the
// 0x10000 offset, which gives the units D83D and DE00.
void put_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        const SurrogatePair pair = to_surrogates(c);
        out.push_back(pair.high);
        out.push_back(pair.low);
    }
}

} // namespace

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Each read consumes at least one byte and yields at most two units, and a two-unit character
    // takes four bytes, so the byte count is always enough units.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const Utf8Read r = read_utf8(text, i);
        put_utf16(out, r.is_character() ? r.code : REPLACEMENT);
        // A broken sequence gives one U+FFFD and skips only the bytes read_utf8 took, so the byte
        // that broke it starts the next read.
        i += r.length;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Two units join only as a high surrogate followed by a low one; any other surrogate falls
        // to the next branch.
        if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            c = from_surrogates(c, text[i + 1]);
            ++i;
        } else if (is_surrogate(c)) {
            c = REPLACEMENT;
        }
        append_utf8(out, c);
    }
    return out;
}

} // namespace posquill
