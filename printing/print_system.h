// A system's printing as the window and posquill-print see it: the printer names and one
// envelope job. The Windows spooler and CUPS each stand behind it; neither leaks through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block.h"
#include "catalogue.h"
#include "result.h"

namespace posquill {

class PageRenderer;

// The printers a system lists, its own default among them, or why the list could not be read.
struct PrinterList {
    std::vector<std::string> names; // in the system's own order
    std::string default_name;       // the system's default destination; empty: none given
    std::string failure;            // empty: the list was read
};

// A job the system has accepted whole; `note` (may be empty) tells the user what differs from
// the usual envelope job, e.g. that it feeds from the printer's default source.
struct Sent {
    std::string note;
};
using PrintOutcome = Result<Sent>;

class PrintSystem {
  public:
    virtual ~PrintSystem() = default;

    // The printers; no names when it lists none or fails to, and then `failure` says why.
    virtual PrinterList get_printers() = 0;
    // One envelope job on `printer`: the failure's own description, or `Sent` once the
    // system has accepted the whole job.
    virtual PrintOutcome print(const Block& block, const Envelope& env,
                               const std::string& printer) = 0;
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
