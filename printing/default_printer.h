// The printer the printer box starts on when the settings name none. No Qt here.
#pragma once

#include <string>
#include <vector>

namespace posquill {

// The first name, in list order, that contains "L2370" or "Brother" (case-sensitive); else
// the system's own default where it is listed (CUPS: the user's lpoptions default, else the
// server's; the Windows spooler gives none, so there the rule is unchanged); else the first
// name; else the empty string.
std::string default_printer(const std::vector<std::string>& printers,
                            const std::string& system_default = {});

} // namespace posquill
