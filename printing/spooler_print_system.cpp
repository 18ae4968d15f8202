// The spooler's printer list and job behind the print-system interface.
#include "spooler_print_system.h"

#include "printers.h"

namespace posquill {

// The spooler's list carries no default of its own here and no reason for an empty list.
PrinterList SpoolerPrintSystem::get_printers() {
    return {posquill::get_printers(api_.get()), {}, {}};
}

PrintOutcome SpoolerPrintSystem::print(const Block& block, const Envelope& env,
                                       const std::string& printer) {
    Feed feed = Feed::manual;
    if (auto failure = print_job(*api_, block, env, printer, &feed))
        return Failure{std::move(*failure)};
    return Sent{feed == Feed::default_source ? NO_MANUAL_FEED_NOTE : ""};
}

} // namespace posquill
