// Copying between form and block, and the form's rule for sizes.
#include "form.h"

#include <cmath>
#include <limits>

#include "block_fields.h"

namespace posquill {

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

Unusable why_unusable(std::string_view text, bool size) {
    const ParsedNumber n = read_number(text);
    if (n.out_of_range)
        return Unusable::out_of_range;
    if (!n.value)
        return Unusable::not_a_number;
    if (size && !parse_size(text))
        return Unusable::out_of_range;
    return Unusable::no;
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

} // namespace posquill
