// UTF-8 <-> UTF-16 conversion for the boundary to the wide-character Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace posquill {

// Malformed input (bad UTF-8, a lone surrogate) becomes U+FFFD rather than being dropped,
// so a bad byte can never join its neighbours into another character.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

} // namespace posquill
