// Reading the settings file and the exact text a save writes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "extra_members.h"
#include "json_text.h"
#include "number_text.h"
#include "settings_file.h"

using namespace posquill;
using detail::Json;

namespace {

// Turns LF line ends into CRLF by putting '\r' before each '\n'. A save ends lines with CRLF, but
// the expected texts here are written as LF raw strings, so they go through this first. An input
// that already holds "\r\n" would come out as "\r\r\n"; none of the literals here contain '\r'.
std::string crlf(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The exact text settings_to_text must give for DEFAULTS(): two spaces of indent per level, ": "
// after each key, and sizes written as bare integers. Each "\n" inside the string values is a
// backslash and an 'n' in the raw literal, not a newline, so crlf leaves it alone.
const std::string GOLDEN = crlf(R"J({
  "printer": "",
  "envelope": "#10 (9.5 x 4.125)",
  "blocks": {
    "#10 (9.5 x 4.125)": {
      "from_text": "Your Name\n123 Main St\nFernhollow, ST 00000",
      "from_size": 10,
      "from_x": 0.25,
      "from_y": 0.25,
      "to_text": "Recipient Name\n456 Elm Street\nAnytown, ST 00000",
      "to_size": 12,
      "to_x": 3.9,
      "to_y": 1.8,
      "font": "Arial"
    },
    "6-3/4 (6.5 x 3.625)": {
      "from_text": "Your Name\n123 Main St\nFernhollow, ST 00000",
      "from_size": 9,
      "from_x": 0.2,
      "from_y": 0.2,
      "to_text": "Recipient Name\n456 Elm Street\nAnytown, ST 00000",
      "to_size": 11,
      "to_x": 2.4,
      "to_y": 1.5,
      "font": "Arial"
    }
  }
})J");

// Labels matching the two keys under "blocks" in GOLDEN; the tests look blocks up by them through
// Settings::block.
const std::string L10 = "#10 (9.5 x 4.125)";
const std::string L634 = "6-3/4 (6.5 x 3.625)";

} // namespace

// Checks both directions on one text: writing the defaults gives GOLDEN byte for byte, and reading
// GOLDEN gives back the defaults.
TEST(SettingsText, FactoryValuesGiveTheGoldenFileByteForByte) {
    const std::string text = settings_to_text(DEFAULTS());
    EXPECT_EQ(text, GOLDEN);
    // No line end follows the closing brace.
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(parse_settings(GOLDEN), DEFAULTS());
}

// Saves once in the C locale, then switches to a locale whose decimal point is a comma and both
// reads and writes fractions. If number text followed the locale, 0.25 would come out as "0,25"
// and the 0.5 in the input could be misread.
TEST(SettingsText, NumberTextDoesNotFollowTheLocale) {
    const std::string before = settings_to_text(DEFAULTS());
#ifdef _WIN32
    ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
#else
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "comma locale missing (LOCPATH)";
#endif
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    Settings read = parse_settings(R"J({"blocks": {"#10 (9.5 x 4.125)": {"from_x": 0.5}}})J");
    const std::string after = settings_to_text(DEFAULTS());
    // Restored right after the last locale-dependent call, so the EXPECTs and later tests run in
    // the C locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(after, before);
    EXPECT_EQ(read.block(L10)->from_x, Number{0.5});
}

TEST(SettingsText, EscapesToAsciiWithLowerCaseHexAndSurrogatePairs) {
    Settings s = DEFAULTS();
    s.printer = "Caf\xc3\xa9 \"Q\" a\\b /\x7f\x01\b\f\n\r\t \xf0\x9f\x98\x80";
    const std::string text = settings_to_text(s);
    EXPECT_NE(
        text.find(R"J("printer": "Caf\u00e9 \"Q\" a\\b /\u007f\u0001\b\f\n\r\t \ud83d\ude00",)J"),
        std::string::npos)
        << text;
    // Every written byte is below 0x80, so the file is pure ASCII.
    for (unsigned char c : text)
        ASSERT_LT(c, 0x80);
    // Reading the escaped text gives back the original bytes.
    EXPECT_EQ(parse_settings(text).printer, s.printer);
}

// Every case breaks the text as a whole. The cases are empty or blank input, a cut-off file, a
// trailing comma, a byte-order mark before GOLDEN, a non-UTF-8 byte in a string, two top-level
// values, and NUL bytes. Any of these gives DEFAULTS() entirely, never a partly read file.
TEST(SettingsLoad, InvalidTextGivesFactoryValues) {
    // The explicit lengths count the NUL, so it stays inside the std::string instead of ending the
    // literal there.
    const std::string cases[] = {
        "",
        "   ",
        GOLDEN.substr(0, GOLDEN.size() / 2),
        R"J({"printer": "P",})J",
        "\xEF\xBB\xBF" + GOLDEN,
        R"J({"printer": "Caf)J"
        "\xe9"
        R"J("})J", // Latin-1, not UTF-8
        R"J({"printer": "P"} {"printer": "Q"})J",
        std::string("{\"printer\": \"P\"\0}", 17),
        std::string("{\"printer\": \"P\"}\0 this is not json {{{ ]]]", 42),
        std::string("{\"printer\": \"P\0\"}", 17),
    };
    for (const std::string& text : cases)
        EXPECT_EQ(parse_settings(text), DEFAULTS()) << text;
}

// One bad token anywhere rejects the whole file, so the printer falls back to "" instead of "P".
// The accepted list shows the reader goes beyond strict JSON in one way: bare NaN, Infinity and
// -Infinity are tokens it takes. Near misses such as "nan", "inf" and "-NaN" are still refused.
TEST(SettingsLoad, OnlyJsonIsAccepted) {
    // Each value stands in an otherwise good file, which would keep the printer "P".
    const char* bad_values[] = {
        "1.e400",
        "01e400",
        "1e400.5",
        "2e400e1",
        "1.",
        ".5",
        "+1",
        "01",
        "-",
        "-01",
        "0x10",
        "1e",
        "1e+",
        "1E-",
        "--1",
        "1.5.2",
        "tru",
        "nul",
        "True",
        "NaNx",
        "nan",
        "inf",
        "-NaN",
        "Infinityy",
        "'a'",
        "[1,]",
        "[,1]",
        "{,}",
        "{\"a\"}",
        "{\"a\" 1}",
        "{1: 2}",
        "[1 2]",
        R"J("\x")J",
        R"J("\u12")J",
        R"J("\u12g4")J",
        R"J("\)J",
        "\"tab\there\"",
        "\"unit\x1fseparator\"",
        "\"a",
        "\"\xc3\"",
        "\"\xed\xa0\x80\"",
        "\"\xc0\xaf\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xff\"",
        "1\v",
        "\f1",
        "\xc2\xa0"
        "1",
    };
    for (const char* v : bad_values) {
        // The value sits under "x", an unknown member, so only the token itself can make the file
        // fail.
        const std::string text = std::string(R"J({"printer": "P", "x": )J") + v + "}";
        EXPECT_EQ(parse_settings(text), DEFAULTS()) << text;
    }
    // Their neighbours that are JSON load.
    const char* good_values[] = {
        "1e400",       "-0",       "0e0",     "1E+2", "0.5e-3",    "-1.25",       "[]",
        "[1, 2]",      "{}",       "\"\\/\"", "NaN",  "-Infinity", "\"\\u00E9\"", " \t\r\n1 \t\r\n",
        "\"\\u001f\"", "\" \x7f\""};
    for (const char* v : good_values) {
        const std::string text = std::string(R"J({"printer": "P", "x": )J") + v + "}";
        // Only the printer is checked, because "x" is kept aside as an extra member whatever its
        // value.
        EXPECT_EQ(parse_settings(text).printer, "P") << text;
    }
}

// A file that names only some members keeps the factory value for all the others, including every
// block.
TEST(SettingsLoad, MergesOverTheFactoryValues) {
    Settings s = parse_settings(R"J({"envelope": "6-3/4 (6.5 x 3.625)"})J");
    EXPECT_EQ(s.envelope, L634);
    EXPECT_EQ(s.printer, "");
    EXPECT_EQ(s.blocks, all_default_blocks());

    s = parse_settings(R"J({"blocks": {"6-3/4 (6.5 x 3.625)": {"to_x": 3}}})J");
    Block expected = default_block(L634);
    // A value written without a fraction or exponent is held as a 64-bit integer. So the save
    // writes "3", not "3.0".
    expected.to_x = std::int64_t{3};
    EXPECT_EQ(*s.block(L634), expected);
    EXPECT_EQ(*s.block(L10), default_block(L10));
    EXPECT_NE(settings_to_text(s).find("\"to_x\": 3,"), std::string::npos);
}

// Covers members in unusual order, repeated keys, a block under an unknown label and members the
// model does not know. Each is checked after reading and again in the saved text.
TEST(SettingsLoad, OrderDuplicatesUnknownLabelsAndFurtherMembers) {
    const std::string text = R"J({
      "blocks": {
        "A4 (8.27 x 11.69)": {"from_text": "gone"},
        "#10 (9.5 x 4.125)": {"zeta": [1, {"k": null}, []], "font": "Georgia", "alpha": 1e2,
                              "from_size": 14, "from_size": 16, "empty": {}}
      },
      "window": {"w": 3},
      "printer": "First",
      "printer": "Second",
      "flag": true
    })J";
    Settings s = parse_settings(text);
    // For a repeated key the later value wins, both at the top level and inside a block (from_size
    // 16).
    EXPECT_EQ(s.printer, "Second");
    EXPECT_EQ(s.block(L10)->from_size, Number{std::int64_t{16}});
    EXPECT_EQ(s.block(L10)->font, "Georgia");
    // The block under a label not in the factory list is dropped and never written back.
    EXPECT_EQ(s.blocks.size(), 2u);

    const std::string saved = settings_to_text(s);
    EXPECT_EQ(saved.find("A4"), std::string::npos);
    // Known block fields are written first in their fixed order. The unknown members follow in the
    // order they first appeared, with their nested values reindented. 1e2 was read as a double, so
    // it comes back as 100.0.
    const std::string block_tail = crlf(R"J(      "font": "Georgia",
      "zeta": [
        1,
        {
          "k": null
        },
        []
      ],
      "alpha": 100.0,
      "empty": {}
    },)J");
    EXPECT_NE(saved.find(block_tail), std::string::npos) << saved;
    // Unknown top-level members follow "blocks" in input order, and the last one ends without a
    // comma.
    const std::string top_tail = crlf(R"J(  },
  "window": {
    "w": 3
  },
  "flag": true
})J");
    EXPECT_TRUE(saved.ends_with(top_tail)) << saved;
    // Known members lead in fixed order whatever the input order: "{", CR, LF and two spaces make
    // 5 bytes before "printer".
    EXPECT_EQ(saved.find("\"printer\""), 5u);
    // Saving, reading and saving again changes nothing.
    EXPECT_EQ(settings_to_text(parse_settings(saved)), saved);
}

// Past a few members the reader finds keys by a hash; order and the later value still hold.
TEST(SettingsLoad, ALargeObjectKeepsOrderAndLaterValues) {
    // Builds m0 to m39 with values equal to their index. The tail then repeats m3 and m39 and adds
    // m40, so 41 extra members remain.
    std::string members;
    for (int i = 0; i < 40; ++i)
        members += ", \"m" + std::to_string(i) + "\": " + std::to_string(i);
    const Settings s =
        parse_settings(R"J({"printer": "P")J" + members +
                       R"J(, "m3": "again", "printer": "Q", "m39": [], "m40": 40})J");
    EXPECT_EQ(s.printer, "Q");
    ASSERT_EQ(s.extra.size(), 41u);
    int i = 0;
    const Json extra = extra_json(s.extra);
    // A repeated key keeps the place of its first appearance but takes the later value, so m3 and
    // m39 stay in sequence with "again" and [].
    for (const auto& [key, v] : extra.items()) {
        EXPECT_EQ(key, "m" + std::to_string(i));
        EXPECT_EQ(v, i == 3 ? Json("again") : i == 39 ? Json::array() : Json(i));
        ++i;
    }
}

TEST(SettingsLoad, NonAsciiTextReadBack) {
    Settings s = parse_settings(
        R"J({"blocks": {"#10 (9.5 x 4.125)": {"to_text": "Caf\u00e9\nl\u2019\u00c9glise \ud83d\ude00"}}})J");
    EXPECT_EQ(s.block(L10)->to_text, "Caf\xc3\xa9\nl\xe2\x80\x99\xc3\x89glise \xf0\x9f\x98\x80");
}

// A value of the wrong kind falls back on its own. A non-object top level, or a block that is not
// an object, gives the factory value, and so does an envelope label with no block.
TEST(SettingsLoad, ValuesOfAnotherShapeFallBackOneByOne) {
    struct Row {
        const char* text;
        const char* why;
    };
    const Row whole_defaults[] = {
        {"[1, 2]", "top-level array"},
        {"\"text\"", "top-level string"},
        {"null", "top-level null"},
        {R"J({"blocks": [], "envelope": 7})J", "blocks array, envelope number"},
        {R"J({"blocks": {"#10 (9.5 x 4.125)": "x", "6-3/4 (6.5 x 3.625)": []}})J",
         "blocks not objects"},
        {R"J({"printer": 5, "envelope": "A4"})J", "printer number, unknown label"},
        {R"J({"blocks": {"#10 (9.5 x 4.125)": {"from_text": 5, "from_size": "12", "from_x": true,
             "to_text": null, "to_size": [], "to_y": {}, "font": 3}}})J",
         "fields of other kinds"},
    };
    // Each row compares equal to DEFAULTS(), so a mistyped known member is neither kept nor moved
    // among the extra members.
    for (const Row& r : whole_defaults)
        EXPECT_EQ(parse_settings(r.text), DEFAULTS()) << r.why;

    // A mistyped printer and to_x fall back, while the good to_y and the unknown "note" and
    // "other" survive alongside them.
    Settings s = parse_settings(R"J({"printer": ["x"], "other": 1,
        "blocks": {"#10 (9.5 x 4.125)": {"to_x": "far", "to_y": 2.5, "note": "kept"}}})J");
    EXPECT_EQ(s.printer, "");
    EXPECT_EQ(s.block(L10)->to_x, Number{3.9});
    EXPECT_EQ(s.block(L10)->to_y, Number{2.5});
    EXPECT_EQ(extra_json(s.block(L10)->extra)["note"], "kept");
    EXPECT_EQ(extra_json(s.extra)["other"], 1);
}

// The reader accepts bare NaN and Infinity tokens, but a known number field holding one keeps its
// factory value (0.25, 1.8). In extra members such a token becomes null. The printer shows the
// same words inside a string are plain text.
TEST(SettingsLoad, BareNonFiniteTokensFallBackAndNothingElseIsLost) {
    Settings s = parse_settings(R"J({"printer": "NaN Infinity", "limit": -Infinity,
        "blocks": {"#10 (9.5 x 4.125)": {"from_x": NaN, "to_y": Infinity, "from_y": 0.5,
                                         "list": [NaN, 1]}}})J");
    EXPECT_EQ(s.printer, "NaN Infinity");
    EXPECT_EQ(s.block(L10)->from_x, Number{0.25});
    EXPECT_EQ(s.block(L10)->to_y, Number{1.8});
    EXPECT_EQ(s.block(L10)->from_y, Number{0.5});
    EXPECT_TRUE(extra_json(s.extra)["limit"].is_null());
    const std::string saved = settings_to_text(s);
    // The save writes no bare non-finite token, so the saved text reads back equal.
    EXPECT_EQ(saved.find("NaN,"), std::string::npos);
    EXPECT_EQ(saved.find("Infinity,"), std::string::npos);
    EXPECT_EQ(parse_settings(saved), s);
}

// 1e400 overflows a double, so from_x keeps 0.25 and overflowing extras become null. 1e-400 only
// underflows, so it loads as zero instead of falling back.
TEST(SettingsLoad, NumbersBeyondTheDoubleRangeFallBackAlone) {
    Settings s =
        parse_settings(R"J({"printer": "P", "huge": [1e400, -1E+999, 1e-400, 0.0e500, -1e-400],
        "blocks": {"#10 (9.5 x 4.125)": {"from_x": 1e400, "from_y": 1e-400, "to_x": 0.5,
                                         "to_size": )J" +
                       std::string(400, '9') + R"J(}}})J");
    EXPECT_EQ(s.printer, "P");
    EXPECT_EQ(s.block(L10)->from_x, Number{0.25});
    EXPECT_EQ(s.block(L10)->from_y, Number{0.0});
    EXPECT_EQ(s.block(L10)->to_x, Number{0.5});
    // An integer has no double range to leave: it keeps its digits.
    EXPECT_EQ(s.block(L10)->to_size, Number{BigInteger{std::string(400, '9')}});
    // 0.0e500 is zero, not an overflow.
    EXPECT_EQ(extra_json(s.extra)["huge"], Json::parse("[null, null, 0.0, 0.0, -0.0]"));
    // Below the range the sign stays, which JSON's own comparison would not notice.
    EXPECT_FALSE(std::signbit(extra_json(s.extra)["huge"][2].get<double>()));
    EXPECT_TRUE(std::signbit(extra_json(s.extra)["huge"][4].get<double>()));
    EXPECT_NE(settings_to_text(s).find("\"to_size\": " + std::string(400, '9') + ","),
              std::string::npos);
}

// Non-finite values set directly in the model are written as null. Reading null back gives the
// factory value, 0.25 for the first block, #10.
TEST(SettingsLoad, NonFiniteNumbersAreNeverWritten) {
    Settings s = DEFAULTS();
    s.blocks[0].second.from_x = std::nan("");
    s.blocks[0].second.to_y = INFINITY;
    const std::string saved = settings_to_text(s);
    EXPECT_NE(saved.find("\"from_x\": null"), std::string::npos);
    EXPECT_EQ(parse_settings(saved).blocks[0].second.from_x, Number{0.25});
}

TEST(SettingsLoad, DeepNestingIsInvalidBeyondTheLimit) {
    // Gives {"deep": ...} with depth opening brackets followed by as many closing ones.
    auto nested = [](int depth) {
        return R"J({"deep": )J" + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + "}";
    };
    // The limit lies between MAX_DEPTH - 1 and MAX_DEPTH arrays under the top object.
    Settings kept = parse_settings(nested(detail::MAX_DEPTH - 1));
    EXPECT_TRUE(extra_json(kept.extra).contains("deep"));
    // The save of the deepest accepted file reads back equal, so writing adds no depth.
    EXPECT_EQ(parse_settings(settings_to_text(kept)), kept);
    EXPECT_EQ(parse_settings(nested(detail::MAX_DEPTH)), DEFAULTS());
    // Far past the limit the result is still the factory values.
    EXPECT_EQ(parse_settings(nested(1'000'000)), DEFAULTS());
    // Brackets inside strings are text, not nesting.
    EXPECT_EQ(parse_settings(R"J({"printer": ")J" + std::string(5000, '[') + "\"}").printer.size(),
              5000u);
}

// Each row lies outside the signed 64-bit range; 9223372036854775808.0 below is 2^63. Such
// integers are kept as BigInteger with all their digits, even in from_x, a field that otherwise
// holds fractions.
TEST(SettingsLoad, IntegersKeepEveryDigitWhereverTheyStand) {
    const std::string rows[] = {
        "123456789012345678901",    "18446744073709551615",
        "-9223372036854775809",     "9223372036854775808",
        "-" + std::string(40, '7'), "1" + std::string(330, '0'), // beyond even the double range
    };
    for (const std::string& d : rows) {
        const std::string text = R"J({"order_id": )J" + d +
                                 R"J(, "blocks": {"#10 (9.5 x 4.125)": {"to_size": )J" + d +
                                 R"J(, "from_x": )J" + d + R"J(, "ids": [)J" + d + "]}}}";
        const Settings s = parse_settings(text);
        const Block& b = *s.block(L10);
        EXPECT_EQ(b.to_size, Number{BigInteger{d}}) << d;
        EXPECT_EQ(b.from_x, Number{BigInteger{d}}) << d;
        EXPECT_EQ(number_text(b.to_size), d);
        // Where its value is needed it lies beyond every 64-bit integer.
        EXPECT_GE(std::fabs(to_double(b.to_size)), 9223372036854775808.0) << d;
        const std::string saved = settings_to_text(s);
        // The same digits appear at every place the number stood. They sit at two spaces as the
        // last top-level member, at six spaces before a comma in the block, and at eight spaces as
        // the only array element.
        for (const std::string& line :
             {"\r\n  \"order_id\": " + d + "\r\n", "\r\n      \"to_size\": " + d + ",\r\n",
              "\r\n      \"from_x\": " + d + ",\r\n", "\r\n        " + d + "\r\n"})
            EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
        EXPECT_EQ(parse_settings(saved), s) << d;
    }
    // At the edges of 64 bits the numbers stay plain integers.
    const Settings s = parse_settings(R"J({"blocks": {"#10 (9.5 x 4.125)": {
        "from_size": -9223372036854775808, "to_size": 9223372036854775807}}})J");
    // The int64 limits themselves stay plain integers, not BigInteger.
    EXPECT_EQ(s.block(L10)->from_size, Number{std::numeric_limits<std::int64_t>::min()});
    EXPECT_EQ(s.block(L10)->to_size, Number{std::numeric_limits<std::int64_t>::max()});
}

TEST(SettingsLoad, ALoneSurrogateEscapeLoadsAndIsWrittenBackAsItself) {
    struct Row {
        const char* file; // a string as the file holds it
        const char* saved;
    };
    // Upper-case hex comes back lower-case. A valid pair before a lone low half stays a pair. An
    // escaped ASCII letter is written as the letter itself.
    const Row rows[] = {
        {R"J("Bob \ud800")J", R"J("Bob \ud800")J"},
        {R"J("\udc00x")J", R"J("\udc00x")J"},
        {R"J("\uDBFF\uDBFF")J", R"J("\udbff\udbff")J"},
        {R"J("\ud83d\ude00\udc00")J", R"J("\ud83d\ude00\udc00")J"},
        {R"J("\ud800\u0041\ud800\\")J", R"J("\ud800A\ud800\\")J"},
        {R"J("\ud800\n")J", R"J("\ud800\n")J"},
    };
    for (const Row& r : rows) {
        const std::string text = std::string(R"J({"printer": "P", "note": )J") + r.file +
                                 R"J(, "blocks": {"#10 (9.5 x 4.125)": {"to_text": )J" + r.file +
                                 "}}}";
        const Settings s = parse_settings(text);
        EXPECT_EQ(s.printer, "P") << text;
        const std::string saved = settings_to_text(s);
        EXPECT_NE(saved.find(std::string("\"to_text\": ") + r.saved + ",\r\n"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find(std::string("\"note\": ") + r.saved + "\r\n"), std::string::npos)
            << saved;
        EXPECT_EQ(parse_settings(saved), s) << text;
    }
    // The lone half is held as the three bytes UTF-8 would give it, which every decoder of
    // the program shows as U+FFFD.
    EXPECT_EQ(parse_settings(R"J({"printer": "\ud800"})J").printer, "\xed\xa0\x80");
}

// Rows mix escaped quotes with runs of backslashes, such as a\\\"NaN. If the reader ended a string
// at the wrong quote, the words inside would be taken as bare tokens and the printer would differ.
TEST(SettingsLoad, EscapedQuotesBesideNonFiniteTokensStayText) {
    struct Row {
        const char* json; // the printer member's value as the file holds it
        const char* loaded;
    };
    const Row rows[] = {
        {R"J("He said \"NaN\"")J", "He said \"NaN\""},
        {R"J("\"Infinity")J", "\"Infinity"},
        {R"J("\"-Infinity\" or \"1e999\"")J", "\"-Infinity\" or \"1e999\""},
        {R"J("a\\\"NaN")J", "a\\\"NaN"},
        {R"J("ends in a backslash \\")J", "ends in a backslash \\"},
        {R"J("\\\\\"Infinity\\")J", "\\\\\"Infinity\\"},
    };
    for (const Row& r : rows) {
        // A bare token after the string shows where the reader thinks the string ended.
        const std::string text =
            std::string(R"J({"printer": )J") + r.json + R"J(, "limit": NaN, "big": 1e999})J";
        const Settings s = parse_settings(text);
        EXPECT_EQ(s.printer, r.loaded) << text;
        // The tokens after the string are still seen as bare and become null in the extra members.
        EXPECT_TRUE(extra_json(s.extra)["limit"].is_null()) << text;
        EXPECT_TRUE(extra_json(s.extra)["big"].is_null()) << text;
    }
}

TEST(SettingsText, KeysAreEscapedLikeValues) {
    struct Row {
        const char* file_key; // as the file holds it
        const char* saved;    // as a save writes it back
    };
    const Row rows[] = {
        {R"J("say \"hi\"")J", R"J("say \"hi\"": 1)J"},
        {R"J("Zo\u00eb \\ \u00c9t\u00e9")J", R"J("Zo\u00eb \\ \u00c9t\u00e9": 1)J"},
        {"\"Zo\xc3\xab \\\"\xe2\x80\x99\"", R"J("Zo\u00eb \"\u2019": 1)J"},
    };
    // The same key is used once inside the #10 block and once at the top level, so each has
    // exactly one extra member.
    for (const Row& r : rows) {
        const std::string text = std::string(R"J({"blocks": {"#10 (9.5 x 4.125)": {)J") +
                                 r.file_key + R"J(: 1}}, )J" + r.file_key + ": 1}";
        const Settings s = parse_settings(text);
        ASSERT_EQ(s.extra.size(), 1u) << text;
        ASSERT_EQ(s.block(L10)->extra.size(), 1u) << text;
        const std::string saved = settings_to_text(s);
        // The top-level copy is the last member, at two spaces before the closing brace; the block
        // copy is at six spaces before the block's brace.
        EXPECT_NE(saved.find(std::string("\r\n  ") + r.saved + "\r\n}"), std::string::npos)
            << saved;
        EXPECT_NE(saved.find(std::string("\r\n      ") + r.saved + "\r\n    }"), std::string::npos)
            << saved;
        EXPECT_EQ(parse_settings(saved), s);
    }
}
