// The settings record: the chosen printer and envelope size and one block per size.
#pragma once

#include <string>
#include <string_view>

#include "block.h"

namespace posquill {

struct Settings {
    std::string printer;
    std::string envelope;
    Blocks blocks;
    Extra extra{}; // further top-level members

    // The block for a catalogue label; nullptr for any other text.
    Block* block(std::string_view label);
    const Block* block(std::string_view label) const;

    bool operator==(const Settings&) const = default;
};

// The factory record: no printer, the first envelope size, the factory blocks.
Settings DEFAULTS();

// Gives every catalogue label a block (the factory one where it is missing), so the window
// always finds the block of the size it shows.
void ensure_catalogue_blocks(Settings& settings);

} // namespace posquill
