// Builds without Windows have no spooler to print through.
#include "system_print_api.h"

namespace posquill {

std::unique_ptr<PrintApi> make_system_print_api() {
    return nullptr;
}

} // namespace posquill
