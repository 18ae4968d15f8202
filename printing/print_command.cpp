// The print command's order and words, whatever system prints.
#include "print_command.h"

#include <exception>
#include <optional>

namespace posquill {

std::string shown_name(std::string_view name) {
    if (name.size() <= SHOWN_NAME_MAX)
        return std::string(name);
    std::size_t end = SHOWN_NAME_MAX;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;                                                // not inside a character
    return std::string(name.substr(0, end)) + "\xE2\x80\xA6"; // …
}

PrintReply print_shown(PrintSystem* system, std::string_view unavailable,
                       const std::function<ShownEnvelope()>& gather) {
    if (!system)
        return {false, std::string(unavailable)};
    const ShownEnvelope shown = gather();
    if (!shown.env || !shown.block)
        return {false, "The settings name no known envelope."};
    if (shown.printer.empty())
        return {false, "No printer selected."};
    std::optional<PrintOutcome> outcome;
    try {
        outcome = system->print(*shown.block, *shown.env, shown.printer);
    } catch (const std::exception& ex) {
        outcome = Failure{ex.what()};
    } catch (...) {
        outcome = Failure{"Unknown error."};
    }
    if (!*outcome)
        return {false, "Print failed:\n" + outcome->failure().text};
    const std::string& note = (*outcome)->note;
    return {true, "Sent to printer: " + shown_name(shown.printer) +
                      (note.empty() ? std::string() : " (" + note + ")")};
}

} // namespace posquill
