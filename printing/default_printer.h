// The printer the printer box starts on when the settings name none. No Qt here.
#pragma once

#include <string>
#include <vector>

namespace posquill {

// The first name, in list order, that contains "L2370" or "Brother" (case-sensitive);
// else the first name; else the empty string.
std::string default_printer(const std::vector<std::string>& printers);

} // namespace posquill
