// Internals of the settings file that the tests reach directly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace posquill::detail {

// Files nested deeper than this count as invalid, so nothing recurses without bound.
inline constexpr int MAX_DEPTH = 500;

// The text the JSON reader gets: nothing for a byte-order mark or nesting beyond
// MAX_DEPTH; the bare tokens NaN, Infinity and -Infinity outside strings become null.
std::optional<std::string> prepare_json_text(std::string_view text);

// The settings file's layout of a JSON value: two-space indent, CR LF line breaks, ASCII
// only; non-finite numbers as null. `indent` is the indentation of the value's first line.
void write_json(std::string& out, const nlohmann::ordered_json& value, std::size_t indent);

// Writes through a temporary file in the same folder and renames it over `file`, so a
// failure at any point leaves the former file whole. `fail_after` simulates a full disk
// after that many bytes. Returns the system's description of a failure.
std::optional<std::string>
write_atomically(const std::filesystem::path& file, std::string_view text,
                 std::size_t fail_after = std::numeric_limits<std::size_t>::max());

} // namespace posquill::detail
