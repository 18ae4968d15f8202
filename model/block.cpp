// The catalogue lookup and the factory values.
#include "block.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace posquill {

namespace {
constexpr const char* FROM_TEXT = "Your Name\n123 Main St\nFernhollow, ST 00000";
constexpr const char* TO_TEXT = "Recipient Name\n456 Elm Street\nAnytown, ST 00000";
} // namespace

const Envelope* find_envelope(std::string_view label) {
    for (const Envelope& env : ENVELOPES)
        if (env.label == label)
            return &env;
    return nullptr;
}

Block default_block(std::string_view label) {
    if (label == ENVELOPES[1].label)
        return Block{FROM_TEXT, std::int64_t{9}, 0.2, 0.2, TO_TEXT, std::int64_t{11}, 2.4,
                     1.5,       "Arial"};
    return Block{FROM_TEXT, std::int64_t{10}, 0.25, 0.25, TO_TEXT, std::int64_t{12}, 3.9,
                 1.8,       "Arial"};
}

Blocks DEFAULT_BLOCK() {
    Blocks blocks;
    for (const Envelope& env : ENVELOPES)
        blocks.emplace_back(std::string(env.label), default_block(env.label));
    return blocks;
}

Block* Settings::block(std::string_view label) {
    for (auto& [key, b] : blocks)
        if (key == label)
            return &b;
    return nullptr;
}

const Block* Settings::block(std::string_view label) const {
    for (const auto& [key, b] : blocks)
        if (key == label)
            return &b;
    return nullptr;
}

Settings DEFAULTS() {
    return Settings{"", std::string(ENVELOPES[0].label), DEFAULT_BLOCK(), Json::object()};
}

} // namespace posquill

namespace posquill {

double to_double(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&n))
        return *d;
    const std::string& digits = std::get<BigInteger>(n).digits;
    double value = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (res.ec == std::errc::result_out_of_range)
        return digits.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
    return res.ec == std::errc{} ? value : std::nan("");
}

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
    if (exp_text.front() == '+')
        exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp);

    if (exp < -4 || exp >= 16) {
        out.append(digits, 0, 1);
        if (digits.size() > 1)
            out.append(".").append(digits, 1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        return out.append(e);
    }
    if (exp < 0)
        return out.append("0.").append(static_cast<std::size_t>(-exp - 1), '0').append(digits);
    const auto int_len = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= int_len)
        return out.append(digits).append(int_len - digits.size(), '0').append(".0");
    return out.append(digits, 0, int_len).append(".").append(digits, int_len);
}

} // namespace posquill
