// A printer's device mode as the driver hands it over: the raw DEVMODEW bytes, private driver
// data included, with access to the few public fields printing reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace posquill {

class DevMode {
  public:
    // Byte offsets of the fields in DEVMODEW; the Windows build checks them against the SDK.
    static constexpr std::size_t SIZE_AT = 68;
    static constexpr std::size_t DRIVER_EXTRA_AT = 70;
    static constexpr std::size_t FIELDS_AT = 72;
    static constexpr std::size_t ORIENTATION_AT = 76;
    static constexpr std::size_t PAPER_SIZE_AT = 78;
    static constexpr std::size_t PAPER_LENGTH_AT = 80;
    static constexpr std::size_t PAPER_WIDTH_AT = 82;
    static constexpr std::size_t DEFAULT_SOURCE_AT = 88;
    // Enough bytes to hold every field above; anything shorter is not a usable device mode.
    static constexpr std::size_t MIN_BYTES = 90;
    // sizeof(DEVMODEW): the public part a driver's private data follows.
    static constexpr std::size_t PUBLIC_BYTES = 220;

    DevMode() = default;
    explicit DevMode(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    bool usable() const { return bytes_.size() >= MIN_BYTES; }
    std::byte* data() { return bytes_.data(); }
    const std::byte* data() const { return bytes_.data(); }
    const std::vector<std::byte>& bytes() const { return bytes_; }
    // Grows the buffer to at least n bytes, keeping what it holds; never shrinks it.
    void reserve_bytes(std::size_t n) {
        if (bytes_.size() < n)
            bytes_.resize(n);
    }

    std::uint32_t fields() const { return get<std::uint32_t>(FIELDS_AT); }
    void add_fields(std::uint32_t flags) { set(FIELDS_AT, fields() | flags); }
    std::int16_t orientation() const { return get<std::int16_t>(ORIENTATION_AT); }
    void set_orientation(std::int16_t v) { set(ORIENTATION_AT, v); }
    std::int16_t paper_size() const { return get<std::int16_t>(PAPER_SIZE_AT); }
    void set_paper_size(std::int16_t v) { set(PAPER_SIZE_AT, v); }
    std::int16_t paper_length() const { return get<std::int16_t>(PAPER_LENGTH_AT); }
    void set_paper_length(std::int16_t v) { set(PAPER_LENGTH_AT, v); }
    std::int16_t paper_width() const { return get<std::int16_t>(PAPER_WIDTH_AT); }
    void set_paper_width(std::int16_t v) { set(PAPER_WIDTH_AT, v); }
    std::int16_t default_source() const { return get<std::int16_t>(DEFAULT_SOURCE_AT); }
    void set_default_source(std::int16_t v) { set(DEFAULT_SOURCE_AT, v); }

    bool operator==(const DevMode&) const = default;

  private:
    // Native byte order, as on every Windows target; a buffer too short reads as zero and
    // ignores writes, so a malformed device mode can never be read or written past its end.
    template <class T> T get(std::size_t at) const {
        T v{};
        if (at + sizeof(T) <= bytes_.size())
            std::memcpy(&v, bytes_.data() + at, sizeof(T));
        return v;
    }
    template <class T> void set(std::size_t at, T v) {
        if (at + sizeof(T) <= bytes_.size())
            std::memcpy(bytes_.data() + at, &v, sizeof(T));
    }

    std::vector<std::byte> bytes_;
};

} // namespace posquill
