// The form as plain strings, and the conversions between it and a layout block. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "block.h"
// A size reads as parse_number reads it; the form's texts grow with the room room.h gives.
#include "number_text.h"
#include "room.h"

namespace posquill {

// What the form shows: both address texts, the font box's text and the six number fields,
// all UTF-8, exactly as typed. The conversions to and from a block are the form's own.
struct Form {
    std::string from_text;
    std::string from_size;
    std::string from_x;
    std::string from_y;
    std::string to_text;
    std::string to_size;
    std::string to_x;
    std::string to_y;
    std::string font;

    bool operator==(const Form&) const = default;
};

// A point size as the block keeps it once gathered: the parsed number truncated toward zero.
// Nothing when the text does not parse or the whole part does not fit 32 bits.
std::optional<std::int64_t> parse_size(std::string_view text);

// Why a number field's text leaves the block's value as it was, if it does; a size field
// (`size`) takes only what parse_size takes.
enum class Unusable { no, not_a_number, out_of_range };
Unusable why_unusable(std::string_view text, bool size);

// Form to block: texts and font first, then the six numbers; a field that does not parse
// leaves that field of the block as it was and the rest are still taken.
void gather_form(const Form& form, Block& block);
// The same for the font and the six numbers only, the texts left as they are.
void gather_fields(const Form& form, Block& block);
// Stores an address text; a text equal to the stored one is not copied again, and a
// changed one reuses the stored one's memory where it fits.
void gather_text(const std::string& shown, std::string& stored);

// Block to form: sizes in their plain text, positions with two decimals.
Form push_form(const Block& block);
// The same for the font and the six numbers only, the texts left empty.
Form push_fields(const Block& block);

} // namespace posquill
