// What the window needs from the printing side: the system's printing, or none and the words
// that say so. Start-up wires in the real one; tests give a stand-in.
#pragma once

#include <string>

#include "print_system.h"

namespace posquill {

struct PrintHooks {
    // Decided once at start; null where this system has no printing.
    PrintSystem* system = nullptr;
    // What PRINT ENVELOPE answers without a print system.
    std::string unavailable = "Printing is not available.";
};

} // namespace posquill
