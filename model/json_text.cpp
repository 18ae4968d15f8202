// The JSON text of the settings file: what the reader is given, and the writer's layout.
#include "json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "member_index.h"
#include "number_text.h"
#include "utf16.h"
#include "utf8.h"

namespace posquill::detail {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s`, 0 if there is none, and
// its code point. With `surrogates`, the three-byte forms of U+D800..U+DFFF count as well.
std::size_t utf8_length(std::string_view s, bool surrogates, std::uint32_t& code) {
    const Utf8Read r = read_utf8(s, 0);
    if (!(surrogates ? r.well_formed : r.is_character()))
        return 0;
    code = r.code;
    return r.length;
}

// A whole number's token as a 64-bit integer where it fits, else as its digits.
Json integer_json(std::string_view token) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    std::int64_t i = 0;
    if (std::from_chars(first, last, i).ec == std::errc{})
        return i;
    std::uint64_t u = 0;
    if (std::from_chars(first, last, u).ec == std::errc{})
        return u;
    return big_integer_json(token);
}

// A number's token with a fraction or an exponent as a double. Beyond the double range the
// number falls back alone, like the bare tokens (null); below it, it reads as zero.
bool fraction_json(std::string_view token, Json& out) {
    const char* last = token.data() + token.size();
    double d = 0;
    const auto res = std::from_chars(token.data(), last, d);
    if (res.ec == std::errc::result_out_of_range) {
        if (overflows_double(token))
            out = nullptr;
        else
            out = token.front() == '-' ? -0.0 : 0.0;
        return true;
    }
    if (res.ec != std::errc{} || res.ptr != last)
        return false;
    out = d;
    return true;
}

// RFC 8259 and nothing else, apart from the bare tokens NaN, Infinity and -Infinity that
// older files may hold, read as null so each falls back alone. Integers keep every digit;
// an escaped lone surrogate is kept in the three-byte form UTF-8 would give it.
class Reader {
  public:
    // Without `build`, the text is only checked: nothing is kept of it, so checking a large
    // file costs no memory.
    explicit Reader(std::string_view text, bool build = true) : s_(text), build_(build) {}

    std::optional<Json> document() {
        Json v;
        skip_blanks();
        if (!value(v, 0))
            return std::nullopt;
        skip_blanks();
        if (i_ != s_.size())
            return std::nullopt;
        return v;
    }

  private:
    bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool digit() const { return i_ < s_.size() && is_ascii_digit(s_[i_]); }
    // One digit or more; false where none stands.
    bool digits() {
        if (!digit())
            return false;
        while (digit())
            ++i_;
        return true;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }
    void skip_blanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    bool value(Json& out, int depth) {
        if (i_ >= s_.size())
            return false;
        switch (s_[i_]) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            out = true;
            return literal("true");
        case 'f':
            out = false;
            return literal("false");
        case 'n':
            out = nullptr;
            return literal("null");
        case 'N':
            out = nullptr;
            return literal("NaN");
        case 'I':
            out = nullptr;
            return literal("Infinity");
        default:
            if (literal("-Infinity")) {
                out = nullptr;
                return true;
            }
            return number(out);
        }
    }

    bool object(Json& out, int depth) {
        if (depth > MAX_DEPTH)
            return false;
        ++i_;
        Members list;
        MemberIndex index;
        skip_blanks();
        if (at('}')) {
            ++i_;
            out = Json::object();
            return true;
        }
        for (;;) {
            std::string key;
            if (!at('"') || !string(key))
                return false;
            skip_blanks();
            if (!at(':'))
                return false;
            ++i_;
            skip_blanks();
            Json v;
            if (!value(v, depth))
                return false;
            if (build_)
                index.put(list, std::move(key), std::move(v));
            skip_blanks();
            if (at('}')) {
                ++i_;
                out = object_of(std::move(list));
                return true;
            }
            if (!at(','))
                return false;
            ++i_;
            skip_blanks();
        }
    }

    bool array(Json& out, int depth) {
        if (depth > MAX_DEPTH)
            return false;
        ++i_;
        out = Json::array();
        skip_blanks();
        if (at(']')) {
            ++i_;
            return true;
        }
        for (;;) {
            Json v;
            if (!value(v, depth))
                return false;
            if (build_)
                out.push_back(std::move(v));
            skip_blanks();
            if (at(']')) {
                ++i_;
                return true;
            }
            if (!at(','))
                return false;
            ++i_;
            skip_blanks();
        }
    }

    bool hex4(std::uint32_t& out) {
        if (s_.size() - i_ < 4)
            return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            out <<= 4;
            if (is_ascii_digit(c))
                out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool escape(std::string& out) {
        if (i_ >= s_.size())
            return false;
        const char e = s_[i_++];
        switch (e) {
        case '"':
        case '\\':
        case '/':
            out += e;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        std::uint32_t u = 0;
        if (!hex4(u))
            return false;
        if (is_high_surrogate(u) && s_.substr(i_, 2) == "\\u") {
            const std::size_t back = i_;
            i_ += 2;
            std::uint32_t low = 0;
            if (hex4(low) && is_low_surrogate(low))
                u = from_surrogates(u, low);
            else
                i_ = back; // a lone high half; what follows is read on its own
        }
        append_utf8(out, u);
        return true;
    }

    bool string(std::string& out) {
        ++i_; // the opening quotation mark
        for (;;) {
            if (i_ >= s_.size())
                return false;
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++i_;
                if (!escape(out))
                    return false;
                continue;
            }
            std::uint32_t code = 0;
            const std::size_t len = utf8_length(s_.substr(i_), /*surrogates=*/false, code);
            if (len == 0)
                return false;
            if (build_)
                out.append(s_.substr(i_, len));
            i_ += len;
        }
    }

    // Moves over a number's token by RFC 8259's grammar; false where the text breaks it.
    // `whole`: written without a fraction and without an exponent.
    bool scan_number(bool& whole) {
        if (at('-'))
            ++i_;
        if (at('0'))
            ++i_;
        else if (!digits())
            return false;
        if (at('.')) {
            ++i_;
            if (!digits())
                return false;
            whole = false;
        }
        if (at('e') || at('E')) {
            ++i_;
            if (at('+') || at('-'))
                ++i_;
            if (!digits())
                return false;
            whole = false;
        }
        return true;
    }

    bool number(Json& out) {
        const std::size_t start = i_;
        bool whole = true;
        if (!scan_number(whole))
            return false;
        const std::string_view token = s_.substr(start, i_ - start);
        if (!build_)
            return true; // the grammar holds; every such token has a value
        if (whole) {
            out = integer_json(token);
            return true;
        }
        return fraction_json(token, out);
    }

    std::string_view s_;
    bool build_;
    std::size_t i_ = 0;
};

} // namespace

Json big_integer_json(std::string_view digits) {
    return Json::binary(std::vector<std::uint8_t>(digits.begin(), digits.end()),
                        BIG_INTEGER_SUBTYPE);
}

const std::vector<std::uint8_t>* big_integer_digits(const Json& v) {
    if (!v.is_binary())
        return nullptr;
    const auto& b = v.get_binary();
    return b.has_subtype() && b.subtype() == BIG_INTEGER_SUBTYPE ? &b : nullptr;
}

std::optional<Json> parse_json(std::string_view text) {
    return Reader(text).document();
}

bool is_json_object(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '{' &&
           Reader(text, /*build=*/false).document().has_value();
}

Json object_of(Members members) {
    return Json::object_t(std::make_move_iterator(members.begin()),
                          std::make_move_iterator(members.end()));
}

namespace {

void put_escape(std::string& out, std::uint32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += HEX[(unit >> shift) & 0xF];
}

// The file's string form: short escapes, lower-case \u, surrogate pairs, ASCII only. A lone
// surrogate read from a file goes back as its own escape; a byte that is not UTF-8 at all
// (none is ever read) goes as U+FFFD.
void put_string(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t c = 0;
        std::size_t len = utf8_length(text.substr(i), /*surrogates=*/true, c);
        if (len == 0)
            len = 1, c = 0xFFFD;
        i += len;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                put_escape(out, c);
            } else {
                const SurrogatePair pair = to_surrogates(c);
                put_escape(out, pair.high);
                put_escape(out, pair.low);
            }
        }
    }
    out += '"';
}

// An object or an array: {} or [] when empty, else one member or element per line, one
// level deeper, and the closing bracket on a line of its own at `indent`.
void put_container(std::string& out, const Json& v, std::size_t indent) {
    const bool obj = v.is_object();
    if (v.empty()) {
        out += obj ? "{}" : "[]";
        return;
    }
    out += obj ? '{' : '[';
    const char* separator = "\r\n";
    for (const auto& [key, item] : v.items()) {
        out += separator;
        separator = ",\r\n";
        out.append(indent + 2, ' ');
        if (obj) {
            put_string(out, key);
            out += ": ";
        }
        write_json(out, item, indent + 2);
    }
    out += "\r\n";
    out.append(indent, ' ');
    out += obj ? '}' : ']';
}

// Everything but an object or an array, on the line it starts on.
void put_scalar(std::string& out, const Json& v) {
    switch (v.type()) {
    case Json::value_t::string:
        put_string(out, v.get_ref<const std::string&>());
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
    case Json::value_t::binary:
        // Only an integer beyond 64 bits is held so; its digits go back as they came.
        if (const auto* digits = big_integer_digits(v)) {
            out.append(digits->begin(), digits->end());
            return;
        }
        out += "null";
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

} // namespace

// Recursion is bounded: a loaded value is never nested deeper than detail::MAX_DEPTH.
void write_json(std::string& out, const Json& v, std::size_t indent) {
    if (v.is_structured())
        put_container(out, v, indent);
    else
        put_scalar(out, v);
}

} // namespace posquill::detail
