// A number's value.
#include "number.h"

#include <charconv>
#include <cmath>

namespace posquill {

double to_double(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&n))
        return *d;
    // The digits are read as a double: beyond the double range this gives an infinity of the
    // number's sign, and any other failure gives NaN.
    const std::string& digits = std::get<BigInteger>(n).digits;
    double value = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::result_out_of_range)
        return digits.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    return res.ec == std::errc{} ? value : std::nan("");
}

} // namespace posquill
