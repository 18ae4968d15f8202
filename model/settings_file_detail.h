// Internals of the settings file that the tests reach directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

// The settings file's layout of a JSON value: two-space indent, CR LF line breaks, ASCII
// only; non-finite numbers as null. `indent` is the indentation of the value's first line.
void write_json(std::string& out, const nlohmann::ordered_json& value, std::size_t indent);

// The file's bytes; nothing where it is missing, is a folder or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);

// Writes through a temporary file in the same folder and renames it over `file`, so a
// failure at any point leaves the former file whole. `fail_after` simulates a full disk
// after that many bytes. Returns the system's description of a failure.
std::optional<std::string>
write_atomically(const std::filesystem::path& file, std::string_view text,
                 std::size_t fail_after = std::numeric_limits<std::size_t>::max());

} // namespace posquill::detail
