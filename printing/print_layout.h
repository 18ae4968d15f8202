// The print job's arithmetic: from a block's numbers to device pixels, fonts and lines.
// Every conversion to a 32-bit GDI value is checked first, so no input can overflow one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "number.h"
#include "print_api.h"

namespace posquill {

// A print document's name: this, then the envelope label.
inline constexpr const char* DOC_PREFIX = "Envelope - ";

// What the device reports about its page, in device pixels.
struct DeviceValues {
    int dpi_x = 0;
    int dpi_y = 0;
    int off_x = 0;
    int off_y = 0;
};

// One address ready to draw: its font, the top of its first line and the line step.
struct AddressLayout {
    LogFont font;
    std::int32_t x_px = 0;
    std::int32_t y_px = 0;
    std::int32_t line_h = 0;
    std::vector<std::u16string> lines;
};

// One address's fields, as the block holds them.
struct AddressFields {
    std::string_view name; // "From" or "To", for the failure text
    const std::string& text;
    const Number& size;
    const Number& x;
    const Number& y;
};

// Fails with a description when a value is not finite or its pixel value does not fit
// the 32-bit coordinates and heights GDI takes.
Result<AddressLayout> layout_address(const AddressFields& address, const std::string& font,
                                     const DeviceValues& device);

// The face name as LOGFONT holds it: at most 31 UTF-16 units, never half a surrogate pair,
// then a terminator.
std::array<char16_t, FACE_NAME_UNITS> face_name_field(std::string_view font);

} // namespace posquill
