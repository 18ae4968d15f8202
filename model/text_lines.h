// An address text cut into its lines. Only a line feed separates lines: a carriage
// return, a tab, U+2028 and the like stay inside a line as they are.
#pragma once

#include <string_view>
#include <vector>

namespace posquill {

// The pieces between line feeds, empty ones kept: an empty text is one empty line and a
// final line feed ends in an empty line. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text);
// The same into `lines`, reusing its memory, so cutting a huge text again after an edit
// needs no new allocation.
void split_lines(std::string_view text, std::vector<std::string_view>& lines);

} // namespace posquill
