// Numbers as text both ways: writing them, reading a typed one, and telling an overflow from
// an underflow in a number's text.
#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "ascii.h"

namespace posquill {

std::string number_text(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&n))
        return double_text(*d);
    return std::get<BigInteger>(n).digits;
}

std::string two_decimals(double d) {
    // The largest double has 309 digits before the point.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string double_text(double d) {
    if (!std::isfinite(d))
        return std::isnan(d) ? "nan" : (d < 0 ? "-inf" : "inf");
    // The shortest digits that read back as d, then laid out by the decimal exponent:
    // plain from 1e-4 up to below 1e16, otherwise d.ddde+XX.
    char buf[64];
    // Scientific to_chars gives the shortest digits that read back as d: 12345.678 comes out as
    // 1.2345678e+04, which the steps below split into the digits 12345678 and the exponent 4.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos))
        if (c != '.')
            digits += c;
    int exp = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars takes no leading plus, so the exponent's plus sign is dropped first.
    if (exp_text.front() == '+')
        exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

    // Outside the plain range: 1e-05 keeps its single digit, 1.5e+300 puts a point after the first
    // digit, and the exponent has at least two digits.
    if (exp < -4 || exp >= 16) {
        out.append(digits, 0, 1);
        if (digits.size() > 1)
            out.append(".").append(digits, 1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return out.append(e);
    }
    // An exponent e below zero puts -e-1 zeros after the point: 0.00012 has exponent -4, so three
    // zeros, then 12.
    if (exp < 0)
        return out.append("0.").append(static_cast<std::size_t>(-exp - 1), '0').append(digits);
    // int_len digits stand before the point: 2.0 has digits 2 and exponent 0, so one digit then
    // .0; 1e15 pads fifteen zeros; 12345.678 splits after five digits.
    const auto int_len = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= int_len)
        return out.append(digits).append(int_len - digits.size(), '0').append(".0");
    return out.append(digits, 0, int_len).append(".").append(digits, int_len);
}

std::string comma_as_point(std::string_view text) {
    std::string out(text);
    const std::size_t comma = text.find(',');
    // A second comma, or any point, leaves the text unchanged.
    if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos ||
        text.find('.') != std::string_view::npos)
        return out;
    // Digits right before and right after the comma: one to three before (not starting with
    // a zero) and exactly three after read as a thousands group, which is left alone.
    std::size_t before = 0;
    while (before < comma && is_ascii_digit(text[comma - 1 - before]))
        ++before;
    std::size_t after = 0;
    while (comma + 1 + after < text.size() && is_ascii_digit(text[comma + 1 + after]))
        ++after;
    // text[comma - before] is the first digit of the run: 1,500 has three digits before, starting
    // with 1, and three after, a group; 0,125 starts with 0 and 1234,567 has four before, so both
    // change.
    const bool group = before >= 1 && before <= 3 && text[comma - before] != '0' && after == 3;
    if (!group)
        out[comma] = '.';
    return out;
}

bool overflows_double(std::string_view number) {
    std::string_view t = number;
    if (!t.empty() && t.front() == '-')
        t.remove_prefix(1);
    const std::size_t e_pos = t.find_first_of("eE");
    const std::string_view mantissa = t.substr(0, e_pos);
    long long exponent = 0;
    if (e_pos != std::string_view::npos) {
        std::string_view e = t.substr(e_pos + 1);
        const bool negative = !e.empty() && e.front() == '-';
        if (!e.empty() && (e.front() == '+' || e.front() == '-'))
            e.remove_prefix(1);
        // Once the exponent reaches a billion, further digits are ignored, so it stays far beyond
        // any double exponent without overflowing long long.
        for (char c : e)
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (c - '0');
        if (negative)
            exponent = -exponent;
    }
    // Without a point, point is the mantissa's length; lead is the decimal exponent of the first
    // nonzero digit: 123.4 gives 2, 0.0012 gives -3.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return true;
    const long long lead = first < point ? static_cast<long long>(point - first - 1)
                                         : -static_cast<long long>(first - point);
    // Only text outside the range reaches here, so a total of zero or more means too large and
    // below zero too small: 1e400 totals 400, 1e-400 totals -400.
    return lead + exponent >= 0;
}

std::optional<double> parse_number(std::string_view text) {
    return read_number(text).value;
}

ParsedNumber read_number(std::string_view text) {
    // The comma becomes a point before the blanks are trimmed, so the whole text decides whether
    // the comma is a thousands group.
    const std::string pointed = comma_as_point(text);
    const std::string_view s = trim_blanks(pointed);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    const std::size_t mantissa_start = i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_ascii_digit(s[i])) {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // The mantissa needs a digit on at least one side of the point: .5 and 5. pass, a lone point
    // does not.
    if (digits == 0)
        return {};

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t exp_start = i;
        while (i < s.size() && is_ascii_digit(s[i]))
            ++i;
        // An exponent marker needs at least one digit after its optional sign, so 1e and 1e+ fail.
        if (i == exp_start)
            return {};
    }
    // Anything left over, such as a second point or a letter, rejects the whole text.
    if (i != s.size())
        return {};

    // from_chars takes no leading plus; the grammar is already checked, so only the
    // unsigned part goes in.
    const std::string_view body = s.substr(mantissa_start);
    double value = 0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars leaves value untouched when out of range, so an underflow sets zero itself, while
    // an overflow gives no value and sets out_of_range.
    if (ec == std::errc::result_out_of_range) {
        if (overflows_double(body))
            return {std::nullopt, true};
        value = 0.0;
    } else if (ec != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
        return {};
    }
    // The sign goes on last, so -1e-400 gives negative zero.
    return {negative ? -value : value};
}

} // namespace posquill
