// The envelope sizes and the fonts the window offers: plain data, no Qt.
#pragma once

#include <array>
#include <string_view>

namespace posquill {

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

} // namespace posquill
