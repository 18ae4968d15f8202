// The settings file's JSON text: reading it into a value and the writer's layout. Only the
// settings file's own code includes this; a block holds its further members out of sight.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace posquill::detail {

using Json = nlohmann::ordered_json;
// An object's members in order, as the reader collects them.
using Member = std::pair<std::string, Json>;
using Members = std::vector<Member>;

// Files nested deeper than this count as invalid, so nothing recurses without bound.
inline constexpr int MAX_DEPTH = 500;

// One JSON text (RFC 8259) as a value; nothing for anything else, a byte-order mark and
// nesting beyond MAX_DEPTH included. The bare tokens NaN, Infinity and -Infinity read as null,
// a number beyond the double range with a fraction or exponent as null, an integer beyond
// 64 bits as big_integer_json, and an escaped lone surrogate as its three-byte UTF-8 form.
std::optional<Json> parse_json(std::string_view text);
// Whether parse_json would give an object, found without building it.
bool is_json_object(std::string_view text);

// An integer of any length, held as its digits so a save writes back exactly what was read.
// JSON text never yields a binary value, so this form cannot be mistaken for another.
inline constexpr std::uint8_t BIG_INTEGER_SUBTYPE = 'I';
Json big_integer_json(std::string_view digits);
// The digits of a value made by big_integer_json; nullptr for any other value.
const std::vector<std::uint8_t>* big_integer_digits(const Json& v);

// The object of these members, whose keys must differ: taken as they stand, without the
// search for each key that makes filling a large object one by one quadratic.
Json object_of(Members members);

// The settings file's layout of a JSON value: two-space indent, CR LF line breaks, ASCII
// only; non-finite numbers as null. `indent` is the indentation of the value's first line.
void write_json(std::string& out, const Json& value, std::size_t indent);

} // namespace posquill::detail
