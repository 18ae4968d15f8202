// PRINT ENVELOPE as one function: the window's button and posquill-print both run it, so the
// tool prints exactly as the button does, with the same words.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "block.h"
#include "catalogue.h"
#include "print_system.h"

namespace posquill {

// What is to be printed, as the window shows it or a settings file holds it.
struct ShownEnvelope {
    const Block* block = nullptr;
    const Envelope* env = nullptr; // null: the settings name no known envelope
    std::string printer;
};

struct PrintReply {
    bool sent = false; // true: `text` is for the status line; false: for an error dialog
    std::string text;
};

// A printer's name as messages show it: whole up to SHOWN_NAME_MAX bytes, else cut there (at
// the start of a UTF-8 character) and ended with "…". The job still uses the full name.
inline constexpr std::size_t SHOWN_NAME_MAX = 80;
std::string shown_name(std::string_view name);

// Without a print system the answer is `unavailable` and `gather` is never called (the form
// stays as it is); otherwise `gather` says what to print, and an empty printer name, a
// failure of the job (exceptions included) or its success is answered in words.
PrintReply print_shown(PrintSystem* system, std::string_view unavailable,
                       const std::function<ShownEnvelope()>& gather);

} // namespace posquill
