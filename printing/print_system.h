// A system's printing as the window and posquill-print see it: the printer names and one
// envelope job. The Windows spooler and CUPS each stand behind it; neither leaks through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block.h"
#include "catalogue.h"

namespace posquill {

class PageRenderer;

class PrintSystem {
  public:
    virtual ~PrintSystem() = default;

    // The printer names in the system's own order; empty when it lists none or fails to.
    virtual std::vector<std::string> get_printers() = 0;
    // One envelope job on `printer`: the failure's own description, or nothing once the
    // system has accepted the whole job.
    virtual std::optional<std::string> print(const Block& block, const Envelope& env,
                                             const std::string& printer) = 0;
    // What the user should know of the job `print` last accepted, told after "Sent to printer",
    // e.g. NO_MANUAL_FEED_NOTE; empty when it went as asked.
    virtual std::string sent_note() const { return {}; }
};

// The note of a job taken from the printer's default source: the printer has no hand-feed slot
// (or its driver would not use it), and the user must not wait at it with the envelope.
inline constexpr const char* NO_MANUAL_FEED_NOTE =
    "it has no manual feed; the envelope is taken from its default source";

// This system's printing, decided once at start: the Windows spooler on Windows, a CUPS
// server that answers elsewhere, or none, and then the words that say why there is none.
struct SystemPrinting {
    std::unique_ptr<PrintSystem> system;
    std::string unavailable;
};

// `pages` draws the page where the system takes a finished document (CUPS); it must outlive
// the returned system. The Windows spooler draws through GDI and ignores it.
SystemPrinting make_system_printing(PageRenderer* pages);

} // namespace posquill
