// Numbers as text: the settings file's number forms, the form's two decimals, and where a
// number outside the double range lies.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "number_text.h"

using namespace posquill;

// Integers print as plain digits, INT64_MIN included. Doubles print as the shortest text that
// reads back to the same value, with ".0" on whole values. Exponent form is used from 1e16 up and
// below 0.0001, so 1e15 prints in full and 1e-05 does not.
TEST(NumberText, IntegersAsDigitsFloatsAsShortestRoundTrip) {
    struct Row {
        Number n;
        const char* text;
    };
    const Row rows[] = {
        {std::int64_t{10}, "10"},
        {std::int64_t{-3}, "-3"},
        {std::int64_t{INT64_MIN}, "-9223372036854775808"},
        {2.0, "2.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {3.9, "3.9"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {100.0, "100.0"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(number_text(r.n), r.text);
}

// Rounding works on the exact binary value, so 2.675, stored a little below, gives 2.67, and a
// true tie such as 0.125 goes to the even digit.
TEST(TwoDecimals, ExactBinaryValueRoundedHalfToEven) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.25, "0.25"},  {3.9, "3.90"},   {1.8, "1.80"},
        {0.125, "0.12"}, {0.375, "0.38"}, {-0.001, "-0.00"},
        {10, "10.00"},   {-1, "-1.00"},   {1e20, "100000000000000000000.00"},
        {2.675, "2.67"}, // just below in binary
        {1.005, "1.00"}, {0.995, "0.99"}, {1.3611, "1.36"},
        {0.0, "0.00"},   {12.5, "12.50"}, {1e6, "1000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(two_decimals(c.value), c.text) << c.value;
    // The largest finite double prints in full: a minus, 309 integer digits, a point and two
    // decimals make 313 characters.
    EXPECT_EQ(two_decimals(-std::numeric_limits<double>::max()).size(), 313u);
}

// Mantissa and exponent are weighed together, so 0.001e312 overflows. Only a magnitude above the
// range counts; an exponent that drives the value toward zero never does, however long it is.
TEST(OverflowsDouble, BeyondTheRangeRatherThanBelowIt) {
    const struct {
        const char* text;
        bool overflows;
    } cases[] = {
        {"1e400", true},        {"-1e400", true},    {"1e309", true},
        {"0.001e312", true},    {"12345e305", true}, {"1e99999999999999999999", true},
        {"1e-400", false},      {"-1e-400", false},  {"1000e-330", false},
        {"0.0001e-321", false}, {"1E+400", true},    {"1e-99999999999999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(overflows_double(c.text), c.overflows) << c.text;
}

// A single comma with no point becomes a point, unless it reads as a thousands group: one to three
// digits, the comma, then exactly three digits. Blanks and signs around the number stay as they
// are.
TEST(CommaAsPoint, OneCommaNoPointAndNoThousandsGroup) {
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        {"1,5", "1.5"},
        {"-0,25", "-0.25"},
        {" 3,90 ", " 3.90 "},
        {",5", ".5"},
        {"5,", "5."},
        {"0,125", "0.125"},
        {"1,5e1", "1.5e1"},
        {"1,5000", "1.5000"},
        {"1234,567", "1234.567"}, // four digits before: not a thousands group
        {"1,500", "1,500"},
        {"-12,000", "-12,000"},
        {"999,999", "999,999"},
        {"1.5,0", "1.5,0"},
        {"1,5,0", "1,5,0"},
        {"1.5", "1.5"},
        {"", ""},
        {",", "."},
        {"abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comma_as_point(c.text), c.out) << c.text;
}
