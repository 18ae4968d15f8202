// The window's icon from the user's icon file, read within a bound: the file's directory is
// read, one image of the size the window wants is chosen from it and only that one is decoded,
// so no icon file can hold up the start. Else the package's icon, from the hicolor theme.
#pragma once

#include <QIcon>
#include <QStringList>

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

// The sizes of an application icon the Linux package puts in the hicolor theme
// (cmake/LinuxPackage.cmake).
inline constexpr int HICOLOR_SIDES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The application icon `name` of the hicolor theme, the theme every desktop theme falls back to
// for a name it lacks (so the one a menu shows for it): its images of HICOLOR_SIDES, else its
// scalable one, from the first of the icon folders `folders` that holds any. Nothing is decoded
// here. A null icon where none is installed.
// Qt's theme lookup finds the same file, but reads the theme's whole index and looks into each
// of its hundreds of folders first: a fifth of what the window cost to show.
QIcon read_hicolor_icon(const QStringList& folders, const QString& name);

} // namespace posquill
