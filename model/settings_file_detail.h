// Internals of the settings file that the tests reach directly.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace posquill::detail {

// Files nested deeper than this count as invalid, so nothing recurses without bound.
inline constexpr int MAX_DEPTH = 500;

// The text the JSON reader gets: nothing for a byte-order mark or nesting beyond
// MAX_DEPTH; the bare tokens NaN, Infinity and -Infinity outside strings become null.
std::optional<std::string> prepare_json_text(std::string_view text);

// Writes through a temporary file in the same folder and renames it over `file`, so a
// failure at any point leaves the former file whole. `fail_after` simulates a full disk
// after that many bytes. Returns the system's description of a failure.
std::optional<std::string>
write_atomically(const std::filesystem::path& file, std::string_view text,
                 std::size_t fail_after = std::numeric_limits<std::size_t>::max());

} // namespace posquill::detail
