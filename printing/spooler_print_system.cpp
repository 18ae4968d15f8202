// The spooler's printer list and job behind the print-system interface.
#include "spooler_print_system.h"

#include "print_job.h"
#include "printers.h"

namespace posquill {

std::vector<std::string> SpoolerPrintSystem::get_printers() {
    return posquill::get_printers(api_.get());
}

std::optional<std::string> SpoolerPrintSystem::print(const Block& block, const Envelope& env,
                                                     const std::string& printer) {
    return print_job(*api_, block, env, printer);
}

} // namespace posquill
