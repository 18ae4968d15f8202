// The layout block of one envelope size: plain data, no Qt, no JSON.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A block is the layout of one catalogue size; whoever holds one also looks its size up.
#include "catalogue.h"
#include "number.h"

namespace posquill {

// Members of the settings file that no field holds. Only the settings file's code looks into
// them (extra_members.h), so what they are made of stays out of every file that uses a block.
struct ExtraMembers;

// Further members, in the order the file had them, held by value: a copy copies them and two
// are equal when their members are. Empty costs no allocation.
class Extra {
  public:
    Extra() noexcept;
    Extra(const Extra& other);
    Extra(Extra&& other) noexcept;
    Extra& operator=(const Extra& other);
    Extra& operator=(Extra&& other) noexcept;
    ~Extra();

    bool operator==(const Extra& other) const;
    std::size_t size() const noexcept;

    // Nothing while there are none.
    const ExtraMembers* members() const noexcept { return members_.get(); }
    // Made empty on first use.
    ExtraMembers& edit();

  private:
    std::unique_ptr<ExtraMembers> members_;
};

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
    Extra extra{}; // further members

    bool operator==(const Block&) const = default;
};

// One block per catalogue label, in catalogue order.
using Blocks = std::vector<std::pair<std::string, Block>>;

// A fresh copy of the factory block for a catalogue label (the first label's for any other).
Block default_block(std::string_view label);
// The factory blocks, freshly copied each call so nothing can edit the originals.
Blocks all_default_blocks();

} // namespace posquill
