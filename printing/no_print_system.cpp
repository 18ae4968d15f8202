// A build with neither the Windows spooler nor CUPS has nothing to print through.
#include "print_system.h"

namespace posquill {

SystemPrinting make_system_printing(PageRenderer*) {
    return {nullptr, "Printing is not available: this build of Posquill has no CUPS support."};
}

} // namespace posquill
