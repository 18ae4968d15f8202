// What a CUPS printer offers for an envelope and what the job asks of it: plain data and
// rules, no CUPS calls, so they are tested without a server.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"
#include "result.h"

namespace posquill {

// Sizes in hundredths of a millimetre, as IPP gives them; width across the paper path.
struct MediaSize {
    std::string name; // the PWG name, e.g. na_number-10_4.125x9.5in
    int width = 0;
    int length = 0;
};

struct PrinterOffer {
    std::vector<MediaSize> media; // in the printer's order
    bool custom = false;          // custom sizes from `custom_min` to `custom_max`
    MediaSize custom_min;
    MediaSize custom_max;
    std::vector<std::string> sources; // media-source keywords
    int dpi_x = 0;                    // printer-resolution-default; 0: none given
    int dpi_y = 0;
};

struct JobChoice {
    std::string media; // a listed size's name; empty: a custom size of the envelope
    int width = 0;     // the paper, short side across, in hundredths of a millimetre
    int length = 0;
    std::string source; // empty: the printer's default source
    int dpi_x = 0;
    int dpi_y = 0;
};

inline constexpr int FALLBACK_DPI = 600;

// The envelope's own size where listed (within a millimetre either way round), else a custom
// size where the printer takes one that large, else a failure naming the envelope and what
// the printer offers; the manual feed where listed; the printer's resolution, else 600 dpi.
Result<JobChoice> choose_job(const PrinterOffer& offer, const Envelope& env);

// The manual feed among the sources: "manual", else the first the printer names so.
std::string manual_source(const std::vector<std::string>& sources);

} // namespace posquill
