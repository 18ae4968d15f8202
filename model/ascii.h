// The ASCII character classes the readers of numbers and files go by, whatever the locale.
#pragma once

#include <string_view>

namespace posquill {

// '0' to '9' only: no other script's digits, whatever the locale says.
constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// A blank, tab, line feed, carriage return, vertical tab or form feed.
constexpr bool is_ascii_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// `s` without the ASCII blanks at either end.
constexpr std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_ascii_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_ascii_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace posquill
