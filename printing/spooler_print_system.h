// Printing through the Windows spooler and GDI (or a stand-in for them): the printer list and
// the envelope job of the spooler interface, as a print system.
#pragma once

#include <memory>

#include "print_api.h"
#include "print_job.h"
#include "print_system.h"

namespace posquill {

class SpoolerPrintSystem : public PrintSystem {
  public:
    explicit SpoolerPrintSystem(std::unique_ptr<PrintApi> api) : api_(std::move(api)) {}

    PrinterList get_printers() override;
    PrintOutcome print(const Block& block, const Envelope& env,
                       const std::string& printer) override;

  private:
    std::unique_ptr<PrintApi> api_;
};

// What the window says where Windows printing is missing.
inline constexpr const char* NO_WINDOWS_PRINTING = "Windows printing support is not installed.";

} // namespace posquill
