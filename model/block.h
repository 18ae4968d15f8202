// The layout block of one envelope size and the settings record: plain data, no Qt.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue.h"
#include "number.h"

namespace posquill {

using Json = nlohmann::ordered_json;

struct Block {
    std::string from_text;
    Number from_size;
    Number from_x;
    Number from_y;
    std::string to_text;
    Number to_size;
    Number to_x;
    Number to_y;
    std::string font;
    Json extra = Json::object(); // further members, in the order the file had them

    bool operator==(const Block&) const = default;
};

// One block per catalogue label, in catalogue order.
using Blocks = std::vector<std::pair<std::string, Block>>;

// A fresh copy of the factory block for a catalogue label (the first label's for any other).
Block default_block(std::string_view label);
// The factory blocks, freshly copied each call so nothing can edit the originals.
Blocks all_default_blocks();

struct Settings {
    std::string printer;
    std::string envelope;
    Blocks blocks;
    Json extra = Json::object(); // further top-level members, in file order

    // The block for a catalogue label; nullptr for any other text.
    Block* block(std::string_view label);
    const Block* block(std::string_view label) const;

    bool operator==(const Settings&) const = default;
};

Settings DEFAULTS();

} // namespace posquill
