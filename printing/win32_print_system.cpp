// Windows prints through its spooler and GDI, which draw the page themselves.
#include "print_system.h"
#include "spooler_print_system.h"
#include "system_print_api.h"

namespace posquill {

SystemPrinting make_system_printing(PageRenderer*) {
    auto api = make_system_print_api();
    if (!api)
        return {nullptr, NO_WINDOWS_PRINTING};
    return {std::make_unique<SpoolerPrintSystem>(std::move(api)), {}};
}

} // namespace posquill
