// Printer enumeration and the paper probe over the spooler interface.
#include "printers.h"

#include <algorithm>
#include <optional>

#include "win_constants.h"

namespace posquill {

std::vector<std::string> get_printers(PrintApi* api) {
    if (!api)
        return {};
    // Local printers and connections are asked for together. A failed enumeration gives the same
    // empty list as having no printers.
    auto names = api->enum_printers(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS);
    return names ? *names : std::vector<std::string>{};
}

bool driver_supports_paper(PrintApi& api, const std::string& printer, int paper_code) {
    if (!holds_no_nul(printer))
        return false;
    // The handle is only used to read the port name. It is closed before the capabilities query,
    // which takes the printer and port by name.
    auto handle = api.open_printer(printer);
    if (!handle)
        return false;
    std::optional<std::string> port;
    if (auto info = api.get_printer(*handle))
        port = info->port_name;
    // A failed close answers false even when the port was already read.
    if (!api.close_printer(*handle) || !port)
        return false;
    auto papers = api.device_capabilities_papers(printer, *port);
    if (!papers)
        return false;
    return std::find(papers->begin(), papers->end(), paper_code) != papers->end();
}

} // namespace posquill
