// Where libcups is built in, a CUPS server that answers at start does the printing.
#include "cups_print_system.h"

namespace posquill {

SystemPrinting make_system_printing(PageRenderer* pages) {
    if (!pages)
        return {nullptr, "Printing is not available: nothing can draw the page."};
    if (!CupsPrintSystem::server_answers())
        return {nullptr, "Printing is not available: no CUPS print server answers."};
    return {std::make_unique<CupsPrintSystem>(*pages), {}};
}

} // namespace posquill
