// The reader's member index: open addressing, at most half full, over a seeded SipHash.
#include "member_index.h"

#include <chrono>
#include <random>

namespace posquill::detail {

namespace {

// The two 64-bit halves of the SipHash key, which every member_hash call of the run shares.
struct SipKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

// Each half joins two draws, the first shifted into the high 32 bits; std::random_device throws
// where it cannot give numbers, which sends the draw to the clock.
SipKey draw_key() {
    try {
        std::random_device device;
        auto word = [&device] { return (static_cast<std::uint64_t>(device()) << 32) ^ device(); };
        return {word(), word()};
    } catch (...) {
        // No source of randomness: the clock at start is still unknown to a file's author.
        const auto now =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return {now, ~now * 0x9E3779B97F4A7C15u};
    }
}

// A function-local static, so the key is drawn on first use and only once; every hash of the run
// uses the same key, so hashes stored earlier still match later lookups.
const SipKey& sip_key() {
    static const SipKey key = draw_key();
    return key;
}

constexpr std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }
    // SipHash-1-3: one round per word, three at the end.
    void word(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// Reads the first n bytes at p as a little-endian word on any machine; n of zero gives 0.
std::uint64_t little_endian(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i)
        m |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return m;
}

} // namespace

std::uint64_t member_hash(std::string_view key) {
    const SipKey& k = sip_key();
    SipState s{k.k0 ^ 0x736f6d6570736575u, k.k1 ^ 0x646f72616e646f6du, k.k0 ^ 0x6c7967656e657261u,
               k.k1 ^ 0x7465646279746573u};
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    const std::size_t whole = key.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8)
        s.word(little_endian(p + i, 8));
    // The last word holds the key's length in its top byte and the 0 to 7 leftover bytes below it:
    // a 3-byte key runs no whole word, so this is its only word.
    s.word((static_cast<std::uint64_t>(key.size()) << 56) |
           little_endian(p + whole, key.size() - whole));
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void MemberIndex::put(Members& list, std::string key, Json value) {
    // The index starts once the list would reach INDEXED_FROM members; below that find scans the
    // list, and the hash, left 0, goes unused.
    const bool indexed = list.size() + 1 >= INDEXED_FROM;
    const std::uint64_t hash = indexed || !slots_.empty() ? member_hash(key) : 0;
    // A repeated key only replaces the value, so the member keeps the place its first occurrence
    // took.
    if (Json* found = find(list, key, hash)) {
        *found = std::move(value);
        return;
    }
    list.emplace_back(std::move(key), std::move(value));
    if (!indexed)
        return;
    if (slots_.empty()) {
        // From here on every key is hashed; the ones before are hashed once, now.
        hashes_.reserve(list.size());
        // The bound at + 1 skips the member just appended, whose hash is pushed below, so hashes_
        // lines up with the list by position.
        for (std::size_t at = 0; at + 1 < list.size(); ++at)
            hashes_.push_back(member_hash(list[at].first));
    }
    hashes_.push_back(hash);
    // Keeping at most half the slots used means every probe meets a free slot, so find and place
    // end; the first growth, at 16 members, gives 64 slots, the next, at 33 members, 128.
    if (2 * list.size() > slots_.size())
        grow(list.size());
    else
        place(list.size() - 1);
}

Json* MemberIndex::find(Members& list, std::string_view key, std::uint64_t hash) {
    if (slots_.empty()) {
        for (auto& [k, v] : list)
            if (k == key)
                return &v;
        return nullptr;
    }
    const std::size_t mask = slots_.size() - 1;
    // Linear probing from the hash's slot; comparing the stored hash first spares most string
    // comparisons, and a free slot ends the search.
    for (std::size_t s = hash & mask; slots_[s] != 0; s = (s + 1) & mask) {
        const std::size_t at = slots_[s] - 1;
        if (hashes_[at] == hash && list[at].first == key)
            return &list[at].second;
    }
    return nullptr;
}

void MemberIndex::place(std::size_t at) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hashes_[at] & mask;
    while (slots_[s] != 0)
        s = (s + 1) & mask;
    slots_[s] = at + 1;
}

void MemberIndex::grow(std::size_t members) {
    // Sizes stay powers of two, so masking with size minus one picks a slot; every member is
    // placed again because its slot depends on the table size.
    slots_.assign(slots_.empty() ? 4 * INDEXED_FROM : 2 * slots_.size(), 0);
    for (std::size_t at = 0; at < members; ++at)
        place(at);
}

} // namespace posquill::detail
