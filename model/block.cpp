// The factory blocks.
#include "block.h"

#include <cstdint>

#include "catalogue.h"

namespace posquill {

namespace {
// Both factory blocks share these two address texts and differ only in sizes and positions.
constexpr const char* FROM_TEXT = "Your Name\n123 Main St\nFernhollow, ST 00000";
constexpr const char* TO_TEXT = "Recipient Name\n456 Elm Street\nAnytown, ST 00000";
} // namespace

Block default_block(std::string_view label) {
    // Only the second catalogue size gets the smaller sizes and offsets; the first size, and any
    // label the catalogue lacks, falls through to the first size's block.
    if (label == ENVELOPES[1].label)
        return Block{FROM_TEXT, std::int64_t{9}, 0.2, 0.2, TO_TEXT, std::int64_t{11}, 2.4,
                     1.5,       "Arial"};
    return Block{FROM_TEXT, std::int64_t{10}, 0.25, 0.25, TO_TEXT, std::int64_t{12}, 3.9,
                 1.8,       "Arial"};
}

Blocks all_default_blocks() {
    Blocks blocks;
    // One pair per catalogue entry, in catalogue order, each block built anew.
    for (const Envelope& env : ENVELOPES)
        blocks.emplace_back(std::string(env.label), default_block(env.label));
    return blocks;
}

} // namespace posquill
