// The envelope catalogue, the layout block and the settings record: plain data, no Qt.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace posquill {

using Json = nlohmann::ordered_json;

// An integer beyond 64 bits, as the digits the file gave (a minus sign perhaps, then digits).
struct BigInteger {
    std::string digits;

    bool operator==(const BigInteger&) const = default;
};

// A size or position keeps the form it came in: an integer stays an integer, of any length,
// a floating-point number stays floating-point, until the form gathers it.
using Number = std::variant<std::int64_t, double, BigInteger>;

// Whether the number was written without a fraction or exponent.
inline bool is_int(const Number& n) {
    return !std::holds_alternative<double>(n);
}
// Its value; an integer beyond 64 bits gives the nearest double, or an infinity beyond that
// range, so whatever needs the value treats it as out of range.
double to_double(const Number& n);

struct Envelope {
    std::string_view label;
    double w_in; // long edge
    double h_in; // short edge
    int paper_code;
};

inline constexpr std::array<Envelope, 2> ENVELOPES{{
    {"#10 (9.5 x 4.125)", 9.5, 4.125, 20},
    {"6-3/4 (6.5 x 3.625)", 6.5, 3.625, 38},
}};

// nullptr for a label the catalogue lacks.
const Envelope* find_envelope(std::string_view label);

inline constexpr std::array<std::string_view, 8> FONTS{
    "Arial",   "Calibri", "Times New Roman", "Courier New",
    "Georgia", "Verdana", "Segoe UI",        "Lucida Console"};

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
    Json extra = Json::object(); // further members, in the order the file had them

    bool operator==(const Block&) const = default;
};

// What the form shows: both address texts, the font box's text and the six number fields,
// all UTF-8, exactly as typed. The conversions to and from a block are the form's own.
struct Form {
    std::string from_text;
    std::string from_size;
    std::string from_x;
    std::string from_y;
    std::string to_text;
    std::string to_size;
    std::string to_x;
    std::string to_y;
    std::string font;

    bool operator==(const Form&) const = default;
};

// One block per catalogue label, in catalogue order.
using Blocks = std::vector<std::pair<std::string, Block>>;

// A fresh copy of the factory block for a catalogue label (the first label's for any other).
Block default_block(std::string_view label);
// The factory blocks, freshly copied each call so nothing can edit the originals.
Blocks all_default_blocks();

struct Settings {
    std::string printer;
    std::string envelope;
    Blocks blocks;
    Json extra = Json::object(); // further top-level members, in file order

    // The block for a catalogue label; nullptr for any other text.
    Block* block(std::string_view label);
    const Block* block(std::string_view label) const;

    bool operator==(const Settings&) const = default;
};

Settings DEFAULTS();

} // namespace posquill
