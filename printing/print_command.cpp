// The print command's order and words, whatever system prints.
#include "print_command.h"

#include <exception>
#include <optional>

namespace posquill {

PrintReply print_shown(PrintSystem* system, std::string_view unavailable,
                       const std::function<ShownEnvelope()>& gather) {
    // Checked before gather, so without a print system the form or settings are never read.
    if (!system)
        return {false, std::string(unavailable)};
    const ShownEnvelope shown = gather();
    // The envelope is checked before the printer, so it is reported even when no printer is chosen
    // either.
    if (!shown.env || !shown.block)
        return {false, "The settings name no known envelope."};
    if (shown.printer.empty())
        return {false, "No printer selected."};
    std::optional<std::string> failure;
    // Any exception from print, standard or not, becomes failure text, so callers always get a
    // reply.
    try {
        failure = system->print(*shown.block, *shown.env, shown.printer);
    } catch (const std::exception& ex) {
        failure = ex.what();
    } catch (...) {
        failure = "Unknown error.";
    }
    if (failure)
        return {false, "Print failed:\n" + *failure};
    // Asked only after success; a note "manual" on printer "P" gives "Sent to printer: P
    // (manual)".
    const std::string note = system->sent_note();
    return {true, "Sent to printer: " + shown.printer + (note.empty() ? "" : " (" + note + ")")};
}

} // namespace posquill
