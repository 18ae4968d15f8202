// The preview in words, for a screen reader: what the picture shows. No Qt.
#pragma once

#include <string>
#include <string_view>

#include "block.h"

namespace posquill {

// The envelope, each address's first line and place, and how the addresses are moved.
// A line ends at a line feed or a carriage return, so neither is ever read out.
std::string preview_description(const Block& block, std::string_view envelope_label);

} // namespace posquill
