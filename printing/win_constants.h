// The Windows SDK constants the print logic passes, under their SDK names. Kept apart from the
// interface because windows.h defines the same names as macros.
#pragma once

#include <cstdint>

namespace posquill {

inline constexpr std::uint32_t PRINTER_ENUM_LOCAL = 2;
inline constexpr std::uint32_t PRINTER_ENUM_CONNECTIONS = 4;
inline constexpr int DC_PAPERS = 2;
inline constexpr int DC_PAPERSIZE = 3;
inline constexpr int DC_BINS = 6;
inline constexpr int DC_BINNAMES = 12;

inline constexpr std::int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr std::int16_t DMBIN_MANUAL = 4;
inline constexpr std::int16_t DMBIN_ENVMANUAL = 6;
inline constexpr std::int16_t DMPAPER_USER = 256;
inline constexpr std::uint32_t DM_ORIENTATION = 0x1;
inline constexpr std::uint32_t DM_PAPERSIZE = 0x2;
inline constexpr std::uint32_t DM_PAPERLENGTH = 0x4;
inline constexpr std::uint32_t DM_PAPERWIDTH = 0x8;
inline constexpr std::uint32_t DM_DEFAULTSOURCE = 0x200;

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int TRANSPARENT = 1;
inline constexpr int FW_NORMAL = 400;

} // namespace posquill
