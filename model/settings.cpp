// The factory record and the record's block lookup.
#include "settings.h"

#include "catalogue.h"

namespace posquill {

// Linear search in the blocks' order; the first block with the label wins.
Block* Settings::block(std::string_view label) {
    for (auto& [key, b] : blocks)
        if (key == label)
            return &b;
    return nullptr;
}

const Block* Settings::block(std::string_view label) const {
    for (const auto& [key, b] : blocks)
        if (key == label)
            return &b;
    return nullptr;
}

Settings DEFAULTS() {
    return Settings{"", std::string(ENVELOPES[0].label), all_default_blocks(), {}};
}

// Missing labels are appended in catalogue order with factory blocks; existing blocks, and blocks
// of labels outside the catalogue, stay as they are.
void ensure_catalogue_blocks(Settings& settings) {
    for (const Envelope& env : ENVELOPES)
        if (!settings.block(env.label))
            settings.blocks.emplace_back(std::string(env.label), default_block(env.label));
}

} // namespace posquill
