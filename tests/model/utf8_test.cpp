// The shared UTF-8 reader and writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "utf8.h"

using namespace posquill;

TEST(Utf8, ReadsEachSequenceAndHowFarItWent) {
    const struct {
        std::string bytes;
        std::size_t length;
        char32_t code;
        bool well_formed;
    } cases[] = {
        {"A", 1, U'A', true},
        {"\xc3\xa9", 2, U'é', true},
        {"\xe2\x82\xac", 3, U'€', true},
        {"\xf0\x9f\x98\x80", 4, U'\U0001F600', true},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF, true},
        {"\xed\xa0\x80", 3, 0xD800, true}, // a surrogate's form; the caller decides
        {"\x80", 1, 0x80, false},          // a continuation byte alone
        {"\xff", 1, 0xFF, false},
        {"\xc0\x80", 2, 0, false},                // overlong NUL
        {"\xe0\x80\xaf", 3, 0x2F, false},         // overlong slash
        {"\xf4\x90\x80\x80", 4, 0x110000, false}, // beyond U+10FFFF
        {"\xe2\x82", 2, 0x82, false},             // cut at the end
        {"\xe2\x82"
         "A",
         2, 0x82, false}, // cut by a plain byte, which is left alone
    };
    for (const auto& c : cases) {
        const Utf8Read r = read_utf8(c.bytes, 0);
        EXPECT_EQ(r.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(r.well_formed, c.well_formed) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, WritesWhatItReadsAndSurrogateFormsAreFound) {
    for (char32_t c : {U'\0', U'\x7f', U'\x80', U'\x7ff', U'\x800', char32_t{0xD800},
                       char32_t{0xDFFF}, U'\xffff', U'\U00010000', U'\U0010FFFF'}) {
        std::string out = "x";
        append_utf8(out, c);
        const Utf8Read r = read_utf8(out, 1);
        EXPECT_TRUE(r.well_formed) << std::uint32_t(c);
        EXPECT_EQ(r.code, c);
        EXPECT_EQ(r.length, out.size() - 1);
        EXPECT_EQ(surrogate_form_at(out, 1), is_surrogate(c)) << std::uint32_t(c);
    }
    EXPECT_FALSE(surrogate_form_at("\xed\xa0", 0));     // cut short
    EXPECT_FALSE(surrogate_form_at("\xed\x9f\xbf", 0)); // U+D7FF
}

// The walk that the window and the preview turn into QString: stretches and forms in order,
// nothing lost between them, and only a complete ED A0..BF 80..BF counting as a form.
TEST(Utf8, SurrogateWalkGivesStretchesAndFormsInOrder) {
    const struct {
        std::string text;
        std::string walk; // "[stretch]" and "<unit in hex>"
    } cases[] = {
        {"", ""},
        {"plain", "[plain]"},
        {"\xED\xA0\x80", "<d800>"},
        {"a\xED\xBF\xBF!", "[a]<dfff>[!]"},
        {"\xED\xA0\x80\xED\xB0\x80", "<d800><dc00>"},
        {"\xED\x9F\xBF", "[\xED\x9F\xBF]"},   // U+D7FF, the last letter before them
        {"x\xED\xA0", "[x\xED\xA0]"},         // cut short at the end
        {"\xED\xED\xA0\x80", "[\xED]<d800>"}, // a lone lead byte before a form
    };
    for (const auto& c : cases) {
        std::string walk;
        split_at_surrogate_forms(
            c.text,
            [&](std::size_t start, std::size_t length) {
                walk += "[" + c.text.substr(start, length) + "]";
            },
            [&](char16_t unit) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%04x>", static_cast<unsigned>(unit));
                walk += hex;
            });
        EXPECT_EQ(walk, c.walk) << c.text;
    }
}
