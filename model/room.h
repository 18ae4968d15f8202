// The room a text that grows by edits is given: its size and an eighth more, so the next
// edits of a huge text land in memory already in use rather than in fresh memory, which costs
// more than the copy itself.
#pragma once

#include <cstddef>
#include <string>

namespace posquill {

// A text's size is far below the largest size_t, so this cannot wrap.
constexpr std::size_t with_room(std::size_t size) {
    return size + size / 8;
}

// Gives `text` room for `size` bytes and an eighth more.
inline void reserve_room(std::string& text, std::size_t size) {
    text.reserve(with_room(size));
}

} // namespace posquill
