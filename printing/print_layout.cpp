// The print job's arithmetic: sizes and positions times the printer's dots per inch in double
// precision, less the printable area's offset, each result checked against the 32-bit range
// before it becomes an integer.
#include "print_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "number_text.h"
#include "print_metrics.h"
#include "text_lines.h"
#include "utf16.h"
#include "win_constants.h"

namespace posquill {

namespace {

constexpr double INT32_LOW = std::numeric_limits<std::int32_t>::min();
constexpr double INT32_HIGH = std::numeric_limits<std::int32_t>::max();

bool fits_int32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

// The whole part of v (toward zero) when it is finite and fits 32 bits.
bool whole_int32(double v, std::int32_t& out) {
    if (!std::isfinite(v))
        return false;
    const double whole = std::trunc(v);
    if (whole < INT32_LOW || whole > INT32_HIGH)
        return false;
    out = static_cast<std::int32_t>(whole);
    return true;
}

Failure size_failure(const AddressFields& a) {
    return {"The " + std::string(a.name) + " address's size of " + number_text(a.size) +
            " points cannot be printed at this printer's resolution."};
}

Failure position_failure(const AddressFields& a, std::string_view axis, const Number& v) {
    return {"The " + std::string(a.name) + " address's " + std::string(axis) + " position of " +
            number_text(v) + " inches lies outside what this printer can address."};
}

// The position fits; the last line's top, so many line heights further down, does not.
Failure height_failure(const AddressFields& a, std::size_t lines) {
    return {"The " + std::string(a.name) + " address's text of " + std::to_string(lines) +
            " lines at " + number_text(a.size) +
            " points is taller than what this printer can address."};
}

} // namespace

std::array<char16_t, FACE_NAME_UNITS> face_name_field(std::string_view font) {
    const std::u16string wide = utf8_to_utf16(font);
    std::size_t n = std::min(wide.size(), FACE_NAME_UNITS - 1);
    if (n < wide.size() && n > 0 && is_high_surrogate(wide[n - 1]))
        --n; // the low half would not fit: drop the high half too
    std::array<char16_t, FACE_NAME_UNITS> face{};
    std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), face.begin());
    return face;
}

Result<AddressLayout> layout_address(const AddressFields& a, const std::string& font,
                                     const DeviceValues& d) {
    // pt is the whole part of the size; the product pt * dpi_y is taken in double precision.
    const double size = to_double(a.size);
    if (!std::isfinite(size))
        return size_failure(a);
    const double pt = is_int(a.size) ? size : std::trunc(size);
    const double em = pt * d.dpi_y / POINTS_PER_INCH;

    AddressLayout out;
    std::int32_t height = 0;
    // Within +-INT32_MAX, so the negation below cannot overflow.
    if (!whole_int32(em, height) || height == std::numeric_limits<std::int32_t>::min())
        return size_failure(a);
    if (!whole_int32(em * LINE_STEP, out.line_h))
        return size_failure(a);
    out.font.height = -height;
    out.font.weight = FW_NORMAL;
    out.font.face = face_name_field(font);

    std::int32_t x_dev = 0;
    std::int32_t y_dev = 0;
    if (!whole_int32(to_double(a.x) * d.dpi_x, x_dev))
        return position_failure(a, "X", a.x);
    if (!whole_int32(to_double(a.y) * d.dpi_y, y_dev))
        return position_failure(a, "Y", a.y);
    const std::int64_t x = std::int64_t{x_dev} - d.off_x;
    const std::int64_t y = std::int64_t{y_dev} - d.off_y;
    if (!fits_int32(x))
        return position_failure(a, "X", a.x);
    if (!fits_int32(y))
        return position_failure(a, "Y", a.y);
    out.x_px = static_cast<std::int32_t>(x);
    out.y_px = static_cast<std::int32_t>(y);

    // Every line's top must fit as well; the last line lies farthest from the first. Counting
    // lines past 2^31 changes nothing but keeps the product within 64 bits.
    const std::vector<std::string_view> lines = split_lines(a.text);
    const auto further = static_cast<std::int64_t>(
        std::min<std::size_t>(lines.size() - 1, std::numeric_limits<std::int32_t>::max()));
    const std::int64_t last_top = y + further * std::int64_t{out.line_h};
    if (!fits_int32(last_top))
        return height_failure(a, lines.size());
    // Cut before converting: a line feed is never part of a longer UTF-8 sequence, so each
    // line converts as it would within the whole text.
    for (std::string_view line : lines)
        out.lines.push_back(utf8_to_utf16(line));
    for (const auto& line : out.lines)
        if (line.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return Failure{"A line of the " + std::string(a.name) +
                           " address is too long to print."};
    return out;
}

} // namespace posquill
