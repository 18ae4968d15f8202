// Internals of the settings file that the tests reach directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace posquill::detail {

// Files nested deeper than this count as invalid, so nothing recurses without bound.
inline constexpr int MAX_DEPTH = 500;

// One JSON text (RFC 8259) as a value; nothing for anything else, a byte-order mark and
// nesting beyond MAX_DEPTH included. The bare tokens NaN, Infinity and -Infinity read as null,
// a number beyond the double range with a fraction or exponent as null, an integer beyond
// 64 bits as big_integer_json, and an escaped lone surrogate as its three-byte UTF-8 form.
std::optional<nlohmann::ordered_json> parse_json(std::string_view text);

// An integer of any length, held as its digits so a save writes back exactly what was read.
// JSON text never yields a binary value, so this form cannot be mistaken for another.
inline constexpr std::uint8_t BIG_INTEGER_SUBTYPE = 'I';
nlohmann::ordered_json big_integer_json(std::string_view digits);
// The digits of a value made by big_integer_json; nullptr for any other value.
const std::vector<std::uint8_t>* big_integer_digits(const nlohmann::ordered_json& v);

// Adds a member whose key the object does not hold yet, without looking for it: ordered_json
// finds a key by walking its list, which makes filling a large object quadratic in its size.
inline void append_member(nlohmann::ordered_json& object, std::string key,
                          nlohmann::ordered_json value) {
    using Members = nlohmann::ordered_json::object_t;
    static_cast<Members::Container&>(object.get_ref<Members&>())
        .emplace_back(std::move(key), std::move(value));
}

// The settings file's layout of a JSON value: two-space indent, CR LF line breaks, ASCII
// only; non-finite numbers as null. `indent` is the indentation of the value's first line.
void write_json(std::string& out, const nlohmann::ordered_json& value, std::size_t indent);

// No settings file comes near this size; a larger file is not read, and a save leaves it be.
inline constexpr std::uint64_t MAX_FILE_BYTES = 256ull * 1024 * 1024;

// The file's bytes; nothing where it is missing, is not a regular file (a folder, a pipe, a
// device, a socket, or a link to one), is larger than `max_bytes` or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file,
                                           std::uint64_t max_bytes = MAX_FILE_BYTES);

// Faults a test can have a save meet.
struct SaveFaults {
    std::size_t fail_after = std::numeric_limits<std::size_t>::max(); // then a full disk
    int sync_error = 0; // the sync to disk fails with this errno
};

// Writes through a temporary file in the same folder and renames it over `file`, so a
// failure at any point leaves the former file whole. Refuses to replace anything but a
// regular file of at most MAX_FILE_BYTES. Returns the system's description of a failure.
std::optional<std::string> write_atomically(const std::filesystem::path& file,
                                            std::string_view text, const SaveFaults& faults = {});

// The temporary file a save of `target` makes under `number`, and the number the next save
// in this process tries first.
std::filesystem::path temp_path(const std::filesystem::path& target, unsigned number);
unsigned next_temp_number();

} // namespace posquill::detail
