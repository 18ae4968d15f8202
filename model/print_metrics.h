// The two numbers that make the preview the print: a point is 1/72 inch, and an address's
// lines lie 1.25 character heights apart. The preview and every print path read them here.
#pragma once

namespace posquill {

inline constexpr double POINTS_PER_INCH = 72.0;
inline constexpr double LINE_STEP = 1.25; // in character heights (ems)

} // namespace posquill
