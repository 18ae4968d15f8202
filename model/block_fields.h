// The fields of a layout block described once: what the settings file calls each, which
// member of the block and of the form holds it, and how it is shown. Merging, writing,
// gathering, pushing and the window's entries all walk this table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "block.h"
#include "field_side.h"
#include "form.h"

namespace posquill {

enum class FieldKind { text, size, position, font };

struct BlockField {
    std::string_view key; // the member's name in the settings file and the entry's object name
    FieldKind kind;
    FieldSide side;
    std::string Block::*text; // text and font
    Number Block::*number;    // size and position
    std::string Form::*shown; // what the form shows for it
    std::string_view label;   // the label before a number's entry
};

inline constexpr std::array<BlockField, 9> BLOCK_FIELDS{{
    {"from_text", FieldKind::text, FieldSide::from, &Block::from_text, nullptr, &Form::from_text,
     ""},
    {"from_size", FieldKind::size, FieldSide::from, nullptr, &Block::from_size, &Form::from_size,
     "Size (pt):"},
    {"from_x", FieldKind::position, FieldSide::from, nullptr, &Block::from_x, &Form::from_x,
     "X (in):"},
    {"from_y", FieldKind::position, FieldSide::from, nullptr, &Block::from_y, &Form::from_y,
     "Y (in):"},
    {"to_text", FieldKind::text, FieldSide::to, &Block::to_text, nullptr, &Form::to_text, ""},
    {"to_size", FieldKind::size, FieldSide::to, nullptr, &Block::to_size, &Form::to_size,
     "Size (pt):"},
    {"to_x", FieldKind::position, FieldSide::to, nullptr, &Block::to_x, &Form::to_x, "X (in):"},
    {"to_y", FieldKind::position, FieldSide::to, nullptr, &Block::to_y, &Form::to_y, "Y (in):"},
    {"font", FieldKind::font, FieldSide::none, &Block::font, nullptr, &Form::font, ""},
}};

// The row of a key; the table's size for a key it lacks.
constexpr std::size_t field_index(std::string_view key) {
    std::size_t i = 0;
    while (i < BLOCK_FIELDS.size() && BLOCK_FIELDS[i].key != key)
        ++i;
    return i;
}

constexpr bool is_number_field(const BlockField& f) {
    return f.number != nullptr;
}

} // namespace posquill
