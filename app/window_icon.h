// The window's icon from the user's icon file, read within a bound: the file's directory is
// read, one image of the size the window wants is chosen from it and only that one is decoded,
// so no icon file can hold up the start.
#pragma once

#include <QIcon>

#include <cstdint>
#include <filesystem>

namespace posquill {

// The most bytes one image of the file may take, and the longest side it may have (the
// icon format's own limit).
inline constexpr std::uint32_t ICON_IMAGE_BYTES = 1u << 20;
inline constexpr int ICON_SIDE = 256;
// The most images tried when the chosen one does not decode.
inline constexpr int ICON_TRIES = 3;

// The icon in `path`, an icon file (or a single PNG image), shown `wanted` pixels wide; a null
// icon when there is no file or no usable image in it.
QIcon read_window_icon(const std::filesystem::path& path, int wanted);

} // namespace posquill
