// The system's print operations: the Windows spooler and GDI on Windows, nothing elsewhere.
#pragma once

#include <memory>

#include "print_api.h"

namespace posquill {

// The real spooler on Windows; nullptr where there is no Windows printing. Called once at
// start, its answer is whether Windows printing is available.
std::unique_ptr<PrintApi> make_system_print_api();

} // namespace posquill
