// Reading and writing UTF-8 one code point at a time; what to do with a malformed sequence or
// a lone surrogate is left to each caller, since the file, the box and the printer differ.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace posquill {

inline bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

struct Utf8Read {
    // The lead byte and the continuation bytes after it, up to the count its lead asks for;
    // at least 1, so a reader always moves on.
    std::size_t length = 1;
    char32_t code = 0;
    // Complete, in its shortest form and at most U+10FFFF. The three-byte forms of the
    // surrogates U+D800..U+DFFF count as well formed here; see is_surrogate.
    bool well_formed = false;

    // A character a text may hold: well formed and not a surrogate.
    bool is_character() const { return well_formed && !is_surrogate(code); }
};

// The sequence starting at s[i]; i must be within s.
Utf8Read read_utf8(std::string_view s, std::size_t i);

// Whether the bytes at `i` are ED A0..BF 80..BF: a UTF-16 surrogate in UTF-8's form.
bool surrogate_form_at(std::string_view s, std::size_t i);

// Walks `s` as the stretches between surrogate forms and the forms themselves, in order:
// `stretch(start, length)` for each stretch that is not empty, `surrogate(unit)` for each
// form. A converter to another text type keeps its fast path for the stretches.
template <class Stretch, class Surrogate>
void split_at_surrogate_forms(std::string_view s, Stretch stretch, Surrogate surrogate) {
    std::size_t start = 0;
    for (std::size_t i = s.find('\xED'); i != std::string_view::npos; i = s.find('\xED', i + 1)) {
        if (!surrogate_form_at(s, i))
            continue;
        if (i > start)
            stretch(start, i - start);
        surrogate(static_cast<char16_t>(read_utf8(s, i).code));
        start = i + 3;
        i += 2;
    }
    if (start < s.size())
        stretch(start, s.size() - start);
}

// Appends c, up to U+10FFFF, in one to four bytes; a surrogate gets its three-byte form.
void append_utf8(std::string& out, char32_t c);

} // namespace posquill
