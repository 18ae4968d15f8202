// Parsing and showing the form's numbers, and copying between form and block.
#include "form.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "block_fields.h"
#include "number_text.h"

namespace posquill {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<double> parse_number(std::string_view text) {
    const std::string pointed = comma_as_point(text);
    const std::string_view s = trim(pointed);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';

    const std::size_t mantissa_start = i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return std::nullopt;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t exp_start = i;
        while (i < s.size() && is_digit(s[i]))
            ++i;
        if (i == exp_start)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;

    // from_chars takes no leading plus; the grammar is already checked, so only the
    // unsigned part goes in.
    const std::string_view body = s.substr(mantissa_start);
    double value = 0;
    const auto [end, ec] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (overflows_double(body))
            return std::nullopt;
        value = 0.0;
    } else if (ec != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_size(std::string_view text) {
    const auto value = parse_number(text);
    if (!value)
        return std::nullopt;
    const double whole = std::trunc(*value);
    // Compared as doubles before converting, so the conversion itself cannot overflow.
    if (whole < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        whole > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

void gather_text(const std::string& shown, std::string& stored) {
    if (stored == shown)
        return;
    // Room to grow: the next edits of a huge text are then copied into memory already
    // in use rather than into fresh memory, which costs more than the copy itself.
    if (stored.capacity() < shown.size())
        reserve_room(stored, shown.size());
    stored = shown;
}

void reserve_room(std::string& text, std::size_t size) {
    text.reserve(size + size / 8);
}

void gather_form(const Form& form, Block& block) {
    for (const BlockField& f : BLOCK_FIELDS)
        if (f.kind == FieldKind::text)
            gather_text(form.*f.shown, block.*f.text);
    gather_fields(form, block);
}

void gather_fields(const Form& form, Block& block) {
    for (const BlockField& f : BLOCK_FIELDS) {
        const std::string& shown = form.*f.shown;
        if (f.kind == FieldKind::font) {
            block.*f.text = shown;
        } else if (f.kind == FieldKind::size) {
            if (auto v = parse_size(shown))
                block.*f.number = *v;
        } else if (f.kind == FieldKind::position) {
            if (auto v = parse_number(shown))
                block.*f.number = *v;
        }
    }
}

Form push_form(const Block& block) {
    Form form = push_fields(block);
    for (const BlockField& f : BLOCK_FIELDS)
        if (f.kind == FieldKind::text)
            form.*f.shown = block.*f.text;
    return form;
}

Form push_fields(const Block& block) {
    Form form;
    for (const BlockField& f : BLOCK_FIELDS) {
        std::string& shown = form.*f.shown;
        if (f.kind == FieldKind::size)
            shown = number_text(block.*f.number);
        else if (f.kind == FieldKind::position)
            shown = two_decimals(to_double(block.*f.number));
        else if (f.kind == FieldKind::font)
            shown = block.*f.text;
    }
    return form;
}

void ensure_catalogue_blocks(Settings& settings) {
    for (const Envelope& env : ENVELOPES)
        if (!settings.block(env.label))
            settings.blocks.emplace_back(std::string(env.label), default_block(env.label));
}

} // namespace posquill
