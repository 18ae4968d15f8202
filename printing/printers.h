// The printer list for the printer box and the paper probe that asks a driver for its paper codes.
#pragma once

#include <string>
#include <vector>

#include "print_api.h"

namespace posquill {

// Whether a printer name can be passed to Windows whole: it would read a name with a NUL
// inside as the printer named by its first part.
inline bool holds_no_nul(const std::string& name) {
    return name.find('\0') == std::string::npos;
}

// The spooler's local printers and connections, in the spooler's order. Without Windows
// printing (no api) the list is empty and nothing is called; a failing enumeration also
// gives an empty list, which is what the window expects.
std::vector<std::string> get_printers(PrintApi* api);

// Whether the printer's driver lists paper_code. Opens and closes its own printer handle;
// any failure answers false.
bool driver_supports_paper(PrintApi& api, const std::string& printer, int paper_code);

} // namespace posquill
