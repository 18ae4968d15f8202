// A size or position as the settings file gave it: plain data, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace posquill {

// An integer beyond 64 bits, as the digits the file gave (a minus sign perhaps, then digits).
struct BigInteger {
    std::string digits;

    bool operator==(const BigInteger&) const = default;
};

// A size or position keeps the form it came in: an integer stays an integer, of any length,
// a floating-point number stays floating-point, until the form gathers it.
using Number = std::variant<std::int64_t, double, BigInteger>;

// Whether the number was written without a fraction or exponent.
inline bool is_int(const Number& n) {
    return !std::holds_alternative<double>(n);
}
// Its value; an integer beyond 64 bits gives the nearest double, or an infinity beyond that
// range, so whatever needs the value treats it as out of range.
double to_double(const Number& n);

} // namespace posquill
