// What each font of the font box is drawn in where the system lacks it: faces of the same
// kind that free systems carry, the metric twin first where one exists. The window's preview
// and the printed page both shape their text through this table; the Linux package depends
// on the font packages named here (cmake/LinuxPackage.cmake).
#pragma once

#include <array>
#include <string_view>

namespace posquill {

enum class FontKind { sans, serif, fixed };

struct FontFaces {
    std::string_view name;
    FontKind kind;
    // Tried in order after the name itself; the first one installed is drawn.
    std::array<std::string_view, 2> stand_ins;
};

// In the order of FONTS. Debian: Liberation (fonts-liberation), Carlito
// (fonts-crosextra-carlito), DejaVu (fonts-dejavu-core), Open Sans (fonts-open-sans).
inline constexpr std::array<FontFaces, 8> FONT_FACES{{
    {"Arial", FontKind::sans, {"Liberation Sans", "DejaVu Sans"}},
    {"Calibri", FontKind::sans, {"Carlito", "DejaVu Sans"}},
    {"Times New Roman", FontKind::serif, {"Liberation Serif", "DejaVu Serif"}},
    {"Courier New", FontKind::fixed, {"Liberation Mono", "DejaVu Sans Mono"}},
    // Georgia and Verdana are wide faces; DejaVu's are among the widest of their kind.
    {"Georgia", FontKind::serif, {"DejaVu Serif", "Liberation Serif"}},
    {"Verdana", FontKind::sans, {"DejaVu Sans", "Liberation Sans"}},
    {"Segoe UI", FontKind::sans, {"Open Sans", "DejaVu Sans"}},
    {"Lucida Console", FontKind::fixed, {"DejaVu Sans Mono", "Liberation Mono"}},
}};

// The entry for `name`; nullptr for a name the font box does not offer.
constexpr const FontFaces* find_font_faces(std::string_view name) {
    for (const FontFaces& f : FONT_FACES)
        if (f.name == name)
            return &f;
    return nullptr;
}

} // namespace posquill
