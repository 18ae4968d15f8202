// The form as plain strings, and the conversions between it and a layout block. No Qt here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "block.h"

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

// A decimal number: optional blanks, optional sign, digits with at most one point, an
// optional exponent, optional blanks. A decimal comma counts as the point where the text
// holds no point and the comma cannot be a thousands separator ("1,5" is 1.5; "1,500" and
// "1.5,0" do not parse). Only ASCII digits count. Words such as inf or nan and
// numbers beyond the double range give nothing, so the block never holds a non-finite
// value; a number too small for a double gives zero, as the nearest value.
std::optional<double> parse_number(std::string_view text);

// A point size as the block keeps it once gathered: the parsed number truncated toward zero.
// Nothing when the text does not parse or the whole part does not fit 32 bits.
std::optional<std::int64_t> parse_size(std::string_view text);

// Form to block: texts and font first, then the six numbers; a field that does not parse
// leaves that field of the block as it was and the rest are still taken.
void gather_form(const Form& form, Block& block);
// The same for the font and the six numbers only, the texts left as they are.
void gather_fields(const Form& form, Block& block);
// Stores an address text; a text equal to the stored one is not copied again, and a
// changed one reuses the stored one's memory where it fits.
void gather_text(const std::string& shown, std::string& stored);
// Gives `text` room for `size` bytes and an eighth more.
void reserve_room(std::string& text, std::size_t size);

// Block to form: sizes in their plain text, positions with two decimals.
Form push_form(const Block& block);
// The same for the font and the six numbers only, the texts left empty.
Form push_fields(const Block& block);

// Gives every catalogue label a block (the factory one where it is missing), so the window
// always finds the block of the size it shows.
void ensure_catalogue_blocks(Settings& settings);

} // namespace posquill
