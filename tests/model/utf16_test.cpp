// UTF-16 for the wide-character Windows calls, and the surrogate arithmetic the JSON text
// shares with it.
#include <gtest/gtest.h>

#include <string>

#include "utf16.h"

using namespace posquill;

TEST(Utf16, ConvertsBothWaysAndReplacesMalformedInput) {
    EXPECT_EQ(utf8_to_utf16("Stra\xC3\x9F"
                            "e \xE2\x80\x99 \xF0\x9D\x84\x9E"),
              u"Straße ’ 𝄞");
    EXPECT_EQ(utf16_to_utf8(u"Straße ’ 𝄞"), "Stra\xC3\x9F"
                                            "e \xE2\x80\x99 \xF0\x9D\x84\x9E");
    // The literal is split in two so that the hex escape stops after FF; otherwise the following
    // "b", itself a hex digit, would be read into the escape.
    EXPECT_EQ(utf8_to_utf16("a\xFF"
                            "b"),
              u"a\uFFFDb");
    EXPECT_EQ(utf8_to_utf16("a\xC3"), u"a\uFFFD");       // cut short
    EXPECT_EQ(utf8_to_utf16("\xC0\xAF"), u"\uFFFD");     // overlong
    EXPECT_EQ(utf8_to_utf16("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
    // Built with an explicit length of 3 so the NUL counts as a character and not as the string's
    // end; the conversion must keep it.
    EXPECT_EQ(utf8_to_utf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
    EXPECT_EQ(utf16_to_utf8(u"\xD800x"), "\xEF\xBF\xBDx"); // lone surrogate
}

// Worked example: 0x1D11E minus 0x10000 is 0xD11E; its top ten bits, 0x34, give high 0xD834, and
// its low ten bits, 0x11E, give low 0xDD1E.
TEST(Utf16, SurrogatePairsAtTheEdgesOfTheirRange) {
    const struct {
        char32_t code;
        char16_t high;
        char16_t low;
    } cases[] = {
        {0x10000, 0xD800, 0xDC00},
        {0x1D11E, 0xD834, 0xDD1E},
        {0x1F600, 0xD83D, 0xDE00},
        {0x10FFFF, 0xDBFF, 0xDFFF},
    };
    for (const auto& c : cases) {
        const SurrogatePair pair = to_surrogates(c.code);
        // The code point is streamed in hex so that a failing case names it.
        EXPECT_EQ(pair.high, c.high) << std::hex << static_cast<unsigned>(c.code);
        EXPECT_EQ(pair.low, c.low) << std::hex << static_cast<unsigned>(c.code);
        EXPECT_TRUE(is_high_surrogate(pair.high));
        EXPECT_TRUE(is_low_surrogate(pair.low));
        EXPECT_EQ(from_surrogates(c.high, c.low), c.code);
    }
    // These lie just outside the high range D800..DBFF on each side.
    for (char32_t c : {0xD7FFu, 0xDC00u, 0xE000u})
        EXPECT_FALSE(is_high_surrogate(c)) << std::hex << static_cast<unsigned>(c);
    // These lie just outside the low range DC00..DFFF on each side.
    for (char32_t c : {0xDBFFu, 0xE000u, 0xD800u - 1})
        EXPECT_FALSE(is_low_surrogate(c)) << std::hex << static_cast<unsigned>(c);
}
