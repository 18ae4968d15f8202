// The JSON text of the settings file: what the reader is given, and the writer's layout.
#include "settings_file_detail.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "block.h"

namespace posquill::detail {

namespace {

// The length of the number-like run at the start of `text` (at least 1).
std::size_t number_token_length(std::string_view text) {
    std::size_t n = 1;
    while (n < text.size()) {
        const char c = text[n];
        const bool sign_after_e =
            (c == '+' || c == '-') && (text[n - 1] == 'e' || text[n - 1] == 'E');
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || sign_after_e))
            break;
        ++n;
    }
    return n;
}

bool overflows_double(std::string_view token) {
    double value = 0;
    const auto res = std::from_chars(token.data(), token.data() + token.size(), value);
    if (res.ec != std::errc::result_out_of_range)
        return false;
    // Out of range is also reported for numbers too small for a double; those read as 0.
    // The decimal exponent of the leading digit tells the two apart.
    std::string_view t = token;
    if (!t.empty() && t.front() == '-')
        t.remove_prefix(1);
    const std::size_t e_pos = t.find_first_of("eE");
    const std::string_view mantissa = t.substr(0, e_pos);
    long long exponent = 0;
    if (e_pos != std::string_view::npos) {
        std::string_view e = t.substr(e_pos + 1);
        if (!e.empty() && e.front() == '+')
            e.remove_prefix(1);
        if (std::from_chars(e.data(), e.data() + e.size(), exponent).ec ==
            std::errc::result_out_of_range)
            exponent = e.front() == '-' ? -1'000'000'000 : 1'000'000'000;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    const long long lead = first < point ? static_cast<long long>(point - first - 1)
                                         : -static_cast<long long>(first - point);
    return lead + exponent > 0;
}

} // namespace

std::optional<std::string> prepare_json_text(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_DEPTH)
                return std::nullopt;
        } else if (c == '}' || c == ']') {
            --depth;
        } else {
            // Older files may hold these bare tokens; null makes each fall back alone.
            bool replaced = false;
            for (std::string_view token : {"NaN", "Infinity", "-Infinity"}) {
                if (text.substr(i, token.size()) == token) {
                    out += "null";
                    i += token.size() - 1;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
            if (c == '-' || (c >= '0' && c <= '9')) {
                const std::size_t len = number_token_length(text.substr(i));
                const std::string_view token = text.substr(i, len);
                // A number beyond the double range would make the whole file invalid;
                // as null it falls back alone, like the bare tokens above.
                out += overflows_double(token) ? std::string_view("null") : token;
                i += len - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

namespace {

std::string quoted(const std::string& text) {
    // nlohmann's escaping is the file's: short escapes, lower-case \u, surrogate pairs.
    return Json(text).dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

} // namespace

// Recursion is bounded: a loaded value is never nested deeper than detail::MAX_DEPTH.
void write_json(std::string& out, const Json& v, std::size_t indent) {
    switch (v.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
        const bool obj = v.is_object();
        if (v.empty()) {
            out += obj ? "{}" : "[]";
            return;
        }
        out += obj ? '{' : '[';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            out += first ? "\r\n" : ",\r\n";
            first = false;
            out.append(indent + 2, ' ');
            if (obj)
                out += quoted(key) + ": ";
            write_json(out, item, indent + 2);
        }
        out += "\r\n";
        out.append(indent, ' ');
        out += obj ? '}' : ']';
        return;
    }
    case Json::value_t::string:
        out += quoted(v.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float: {
        // Non-finite numbers are not JSON; null reads back as the factory value.
        const double d = v.get<double>();
        out += std::isfinite(d) ? double_text(d) : "null";
        return;
    }
    default:
        out += "null";
        return;
    }
}

} // namespace posquill::detail
