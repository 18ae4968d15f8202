// The factory values and the record's block lookup.
#include "block.h"

namespace posquill {

namespace {
constexpr const char* FROM_TEXT = "Your Name\n123 Main St\nFernhollow, ST 00000";
constexpr const char* TO_TEXT = "Recipient Name\n456 Elm Street\nAnytown, ST 00000";
} // namespace

Block default_block(std::string_view label) {
    if (label == ENVELOPES[1].label)
        return Block{FROM_TEXT, std::int64_t{9}, 0.2, 0.2, TO_TEXT, std::int64_t{11}, 2.4,
                     1.5,       "Arial"};
    return Block{FROM_TEXT, std::int64_t{10}, 0.25, 0.25, TO_TEXT, std::int64_t{12}, 3.9,
                 1.8,       "Arial"};
}

Blocks all_default_blocks() {
    Blocks blocks;
    for (const Envelope& env : ENVELOPES)
        blocks.emplace_back(std::string(env.label), default_block(env.label));
    return blocks;
}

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
    return Settings{"", std::string(ENVELOPES[0].label), all_default_blocks(), Json::object()};
}

} // namespace posquill
