// Printing through a CUPS server: its destinations and one envelope job sent as a PDF page.
// Nothing here is tied to Linux; macOS's CUPS serves as well.
#pragma once

#include "page_renderer.h"
#include "print_system.h"

namespace posquill {

class CupsPrintSystem : public PrintSystem {
  public:
    explicit CupsPrintSystem(PageRenderer& pages) : pages_(pages) {}

    // Whether the server (cupsServer(): CUPS_SERVER, client.conf or the local socket)
    // takes a connection within the start-up's wait for the printer list.
    static bool server_answers();

    // Read within about 2 s, so the window shows whatever the server does.
    PrinterList get_printers() override;
    PrintOutcome print(const Block& block, const Envelope& env,
                       const std::string& printer) override;

  private:
    PageRenderer& pages_;
};

} // namespace posquill
