// The preview's picture as plain data: the four items, their coordinates and colours. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "block.h"
#include "field_side.h"
#include "print_metrics.h"

namespace posquill {

inline constexpr int SCALE = 90; // preview pixels per inch
inline constexpr std::string_view ENV_FILL = "#f5f2e8";
inline constexpr std::string_view ENV_TEXT = "#1a1a1a";
inline constexpr std::string_view ENV_OUTLINE = "#555555";
inline constexpr std::string_view STAMP_OUTLINE = "#b0a890";
inline constexpr std::string_view CANVAS_BG = "#202020";

inline constexpr int MARGIN = 10; // around the envelope, on every side

// An address's em is its point size as a length on the envelope: size / 72 inch, so the
// text is drawn as large, relative to the envelope, as it prints. Smaller ems are drawn
// at this many pixels so that the text stays visible.
inline constexpr double MIN_EM = 6;
// Larger ems are drawn at this size (1000 points). One line is then taller than any
// canvas and a single glyph about as wide, so the picture looks the same, while the
// font engine and the painter stay far from the sizes where they misbehave.
inline constexpr double MAX_DRAWN_EM = 1000.0 * SCALE / POINTS_PER_INCH;
// Line n of an address has its top n line steps (LINE_STEP) below the first one's, as in
// the print.

struct RectItem {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // corners, top-left and bottom-right
    std::string_view fill;                 // empty: not filled
    std::string_view outline;
    int outline_width = 1;
    int dash_on = 0, dash_off = 0; // both 0: a solid outline

    bool operator==(const RectItem&) const = default;
};

// Everything of an address item but its text: where, in which font and colour, and which
// address. A non-finite place never counts as the same.
struct TextFrame {
    double x = 0, y = 0; // the anchor: top-left corner of the whole text; may be huge or non-finite
    std::string family;
    double em = MIN_EM; // as drawn, in canvas pixels: at least MIN_EM, at most MAX_DRAWN_EM
    std::string_view colour;
    FieldSide side = FieldSide::none;

    bool operator==(const TextFrame&) const = default;
};

struct TextItem : TextFrame {
    std::string text; // lines separated by line feeds

    bool operator==(const TextItem&) const = default;
};

// The whole picture: the canvas size and the four items, members in drawing order
// (envelope at the bottom, To address on top).
struct Picture {
    int width = 0; // canvas size, cw + 20 by ch + 20
    int height = 0;
    RectItem envelope;
    RectItem stamp;
    TextItem from;
    TextItem to;

    bool operator==(const Picture&) const = default;
};

// The em of an address of this point size, in preview pixels: the whole part of the size
// (the print's rule) times 90 / 72, not cut; MIN_EM where that is smaller or not a number.
double preview_em(const Number& size);

// Makes `pic` the picture for a block on an envelope, keeping the memory of its address
// texts where they stay.
void update_picture(Picture& pic, const Block& block, const Envelope& env);

} // namespace posquill
