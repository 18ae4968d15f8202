// The form's number grammar and the form/block copies.
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "form.h"

using namespace posquill;

namespace {

// One row of the grammar table: the text as typed and its value, or nullopt where the text must be
// refused.
struct ParseCase {
    const char* text;
    std::optional<double> value;
};

TEST(ParseNumber, FollowsTheDecimalGrammar) {
    // Only ASCII blanks are trimmed. One comma stands for the point unless the text reads as a
    // thousands group like 1,500. Hex, inf, nan, digit separators and non-ASCII digits are
    // refused. An overflow such as 1e400 is refused, while 1e-400 underflows to zero and 1e-320
    // stays a subnormal.
    const ParseCase cases[] = {
        {"2.5", 2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"+3", 3.0},
        {"1e1", 10.0},
        {" 2.5 ", 2.5},
        {"\t-1\t", -1.0},
        {"1E-2", 0.01},
        {"-.25e+1", -2.5},
        {"007", 7.0},
        {"1e-400", 0.0},
        {"1e-320", 1e-320},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"10pt", std::nullopt},
        {"1,5", 1.5},
        {" -0,25 ", -0.25},
        {"0,125", 0.125},
        {"1,500", std::nullopt},
        {"1.5,0", std::nullopt},
        {"1,5,0", std::nullopt},
        {"0x10", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"e5", std::nullopt},
        {"- 1", std::nullopt},
        {"++1", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"nan", std::nullopt},
        {"NaN", std::nullopt},
        {"1e400", std::nullopt},
        {"-1e400", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        {"1_0", std::nullopt},
        {"\xd9\xa1", std::nullopt},     // ARABIC-INDIC DIGIT ONE
        {"\xef\xbc\x91", std::nullopt}, // FULLWIDTH DIGIT ONE
        {"1\xc2\xa0", std::nullopt},    // a no-break space is not a blank here
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = parse_number(c.text);
        // Presence is asserted first, so the value is only read where both sides hold one.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            // Exact equality is fair here, as each expected literal is the same double its text
            // names.
            EXPECT_EQ(*got, *c.value);
        }
    }
}

TEST(ParseNumber, UnderflowKeepsItsSign) {
    // -1e-400 is below the smallest subnormal, so it rounds to zero but keeps its minus sign,
    // which comparing with 0.0 alone cannot show.
    const auto got = parse_number("-1e-400");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0.0);
    EXPECT_TRUE(std::signbit(*got));
}

// A size goes through the number grammar and is then truncated toward zero, so -2.5 gives -2 and
// -0.5 gives 0. The result must fit a signed 32-bit int: 2147483647.9 gives 2147483647, while
// 2147483648 fails.
TEST(ParseSize, TruncatesTowardZeroWithinThirtyTwoBits) {
    const struct {
        const char* text;
        std::optional<std::int64_t> size;
    } cases[] = {
        {"10.7", 10},
        {"-2.5", -2},
        {"0.9", 0},
        {"-0.5", 0},
        {"1e1", 10},
        {"2147483647", 2147483647},
        {"2147483647.9", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", std::nullopt},
        {"3000000000", std::nullopt},
        {"-2147483649", std::nullopt},
        {"1e30", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e400", std::nullopt},
        {"10pt", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_size(c.text), c.size);
    }
}

// One row per text typed into a field; "kept" means the block keeps its previous value.
TEST(GatherForm, TakesWhatParsesAndPassesOverTheRest) {
    // Each row's text goes into from_size and from_x alike. 3000000000 is taken as a position but
    // refused as a size, so it is kept in one field and not the other.
    const struct {
        const char* text;
        std::optional<double> position;
        std::optional<std::int64_t> size;
    } cases[] = {
        {"10.7", 10.7, 10}, {"-2.5", -2.5, -2}, {"1e1", 10.0, 10}, {" 2.5 ", 2.5, 2},
        {"10pt", {}, {}},   {"1,5", 1.5, 1},    {"", {}, {}},      {"inf", {}, {}},
        {"nan", {}, {}},    {"1e400", {}, {}},  {"1_0", {}, {}},   {"3000000000", 3e9, {}},
        {"12,9", 12.9, 12}, {"1,500", {}, {}},  {"1.5,0", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Block before = default_block(ENVELOPES[0].label);
        Form form = push_form(before);
        form.from_size = c.text;
        form.from_x = c.text;
        // These fields come after the bad ones, so their checks show that a field that fails does
        // not stop those that follow.
        form.to_x = "7.5"; // a field after the bad ones is still taken
        form.to_size = "14";
        Block b = before;
        gather_form(form, b);
        // Where the text fails to parse, the block keeps the value it had before the gather.
        EXPECT_EQ(b.from_size, c.size ? Number{*c.size} : before.from_size);
        EXPECT_EQ(b.from_x, c.position ? Number{*c.position} : before.from_x);
        EXPECT_EQ(b.to_x, Number{7.5});
        EXPECT_EQ(b.to_size, Number{std::int64_t{14}});
    }
}

// Text and font fields are copied byte for byte, even when empty, while an unparsable position is
// skipped.
TEST(GatherForm, TextsAndFontAreTakenAsTheyAre) {
    Block b = default_block(ENVELOPES[0].label);
    Form form = push_form(b);
    form.from_text = "";
    form.to_text = "Zo\xc3\xab \xf0\x9f\x98\x80\n  \n"; // ë, an emoji, trailing blanks
    form.font = "";
    form.from_x = "letters";
    gather_form(form, b);
    EXPECT_EQ(b.from_text, "");
    EXPECT_EQ(b.to_text, form.to_text);
    EXPECT_EQ(b.font, "");
    // Filling the form again gives the text back unchanged, non-ASCII letters and trailing blanks
    // included.
    EXPECT_EQ(push_form(b).to_text, form.to_text);
}

TEST(PushForm, ShowsSizesPlainAndPositionsWithTwoDecimals) {
    Block b = default_block(ENVELOPES[0].label);
    b.from_size = 10.5;
    b.to_size = 10.0;
    b.from_x = 0.125;
    b.from_y = std::int64_t{3};
    b.to_x = 0.375;
    b.to_y = -0.001;
    // Sizes show in the settings file's number form, so 10.0 stays "10.0". Positions show two
    // decimals, rounded half to even on the exact binary value: 0.125 gives "0.12" and 0.375 gives
    // "0.38".
    const Form f = push_form(b);
    EXPECT_EQ(f.from_size, "10.5");
    EXPECT_EQ(f.to_size, "10.0");
    EXPECT_EQ(f.from_x, "0.12");
    EXPECT_EQ(f.from_y, "3.00");
    EXPECT_EQ(f.to_x, "0.38");
    EXPECT_EQ(f.to_y, "-0.00");

    // A fill and a gather settle the block on what the form shows.
    gather_form(f, b);
    EXPECT_EQ(b.from_size, Number{std::int64_t{10}});
    EXPECT_EQ(b.to_size, Number{std::int64_t{10}});
    EXPECT_EQ(b.from_x, Number{0.12});
    EXPECT_EQ(b.from_y, Number{3.0});
    EXPECT_EQ(b.to_y, Number{-0.0});
}

} // namespace
