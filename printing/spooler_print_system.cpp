// The spooler's printer list and job behind the print-system interface.
#include "spooler_print_system.h"

#include "printers.h"

namespace posquill {

std::vector<std::string> SpoolerPrintSystem::get_printers() {
    return posquill::get_printers(api_.get());
}

std::optional<std::string> SpoolerPrintSystem::print(const Block& block, const Envelope& env,
                                                     const std::string& printer) {
    feed_ = Feed::manual;
    return print_job(*api_, block, env, printer, &feed_);
}

std::string SpoolerPrintSystem::sent_note() const {
    return feed_ == Feed::default_source ? NO_MANUAL_FEED_NOTE : "";
}

} // namespace posquill
