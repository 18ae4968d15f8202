// Finding an object's members by key while the settings file is read, so a key given twice
// keeps its first place and takes the later value, in time linear in the object's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json_text.h"

namespace posquill::detail {

// The keys are hashed with SipHash under a key drawn at random once per run, so no file can
// be made whose keys pile up in one place of the table: a file's keys cannot depend on a
// secret drawn after it was written.
std::uint64_t member_hash(std::string_view key);

class MemberIndex {
  public:
    // Appends the member to `list`, or gives the member of that key the new value. `list`
    // holds only what this index put there.
    void put(Members& list, std::string key, Json value);

  private:
    // A small object is searched from end to end: cheaper than hashing its keys.
    static constexpr std::size_t INDEXED_FROM = 16;

    Json* find(Members& list, std::string_view key, std::uint64_t hash);
    void place(std::size_t at);
    void grow(std::size_t members);

    std::vector<std::uint64_t> hashes_; // by place in the list, once indexed
    std::vector<std::size_t> slots_;    // a place in the list plus one; 0 is free
};

} // namespace posquill::detail
