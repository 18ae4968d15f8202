// What the window needs from the printing side, as plain functions, so the window can be
// built and tested without any printer and start-up wires in the real ones.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "block.h"

namespace posquill {

struct PrintHooks {
    // Whether Windows printing is available (HAVE_WIN32), decided once at start.
    bool have_win32 = false;
    // The printer names in the spooler's order; called once while the window is built.
    std::function<std::vector<std::string>()> get_printers;
    // Runs one print job from the opening of the printer to the end: the failure's own
    // description when it failed, nothing when the page went to the spooler.
    std::function<std::optional<std::string>(const Block& block, const Envelope& env,
                                             const std::string& printer)>
        print;
};

} // namespace posquill
