// Numbers as text: how the settings file and the form write a number, how a typed number is
// read, and how a number's text that leaves the double range is told to be too large or too
// small.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "number.h"

namespace posquill {

// The plain text of a number as the settings file writes it: an integer in digits, a
// floating-point number as the shortest text that reads back the same (2.0, 1e-05, 1e+16).
std::string number_text(const Number& n);
std::string double_text(double d);
// Fixed-point with exactly two decimals, the exact binary value rounded half to even
// (0.125 gives 0.12, 0.375 gives 0.38, -0.001 gives -0.00), whatever the locale. The form
// shows positions so.
std::string two_decimals(double d);

// For a decimal number's text (optional minus sign, digits with at most one point, an
// optional exponent) that lies outside the double range: whether it lies beyond it (an
// overflow) rather than below it (an underflow). Decided by the decimal exponent of the
// leading significant digit, which saturates so a long exponent cannot overflow.
bool overflows_double(std::string_view number);

// A number typed with a decimal comma, as many users' systems write it, with the comma made a
// point: "1,5" gives "1.5". Only a text with one comma and no point is changed, and only where
// the comma cannot be a thousands separator ("1,500" and "-12,000" stay as they are, "0,125"
// and ",5" change). Any other text comes back unchanged.
std::string comma_as_point(std::string_view text);

// A decimal number: optional blanks, optional sign, digits with at most one point, an
// optional exponent, optional blanks. A decimal comma counts as the point where the text
// holds no point and the comma cannot be a thousands separator ("1,5" is 1.5; "1,500" and
// "1.5,0" do not parse). Only ASCII digits count. Words such as inf or nan and
// numbers beyond the double range give nothing, so the block never holds a non-finite
// value; a number too small for a double gives zero, as the nearest value.
std::optional<double> parse_number(std::string_view text);
// parse_number's answer with its reason: `out_of_range` where the text is such a number but
// beyond the double range.
struct ParsedNumber {
    std::optional<double> value;
    bool out_of_range = false;
};
ParsedNumber read_number(std::string_view text);

} // namespace posquill
