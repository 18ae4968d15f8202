// What a CUPS printer offers for an envelope and what the job asks of it: plain data and
// rules, no CUPS calls, so they are tested without a server.
#pragma once

#include <optional>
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
    std::string label; // the name a person reads ("#10 Envelope"); empty: none known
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
// Resolutions outside this range are taken for a mistake in what the printer reports.
inline constexpr int MIN_DPI = 72;
inline constexpr int MAX_DPI = 9600;

// What ends a refusal: where the envelope can still be printed.
inline constexpr const char* WAY_OUT = " Print through the printer's driverless (IPP Everywhere) "
                                       "queue, or use a driver that takes this size.";

// The envelope's own size where listed (within a millimetre either way round), else a custom
// size where the printer takes one that large, else a failure naming the envelope, what the
// printer offers and the way out; the manual feed where listed; the printer's resolution,
// else 600 dpi.
Result<JobChoice> choose_job(const PrinterOffer& offer, const Envelope& env);

// The hand-feed slot among the sources, whatever the driver calls it: "manual", else one whose
// name says manual ("manual-feed", HP's "tray-1-man"), else "by-pass-tray", else "envelope";
// empty where there is none.
std::string manual_source(const std::vector<std::string>& sources);

// A resolution as IPP gives it, in dots per inch: dots per centimetre are converted, and
// anything that cannot be a printer's answers 0 (no resolution given).
int dpi_of(int value, bool per_cm);

// A custom size's PWG name for the job's paper, the short side first as PWG names are:
// custom_envelope_104.78x241.3mm.
std::string custom_media_name(int width, int length);

// The queue names among CUPS's destinations: an lpoptions instance ("name/instance") is a
// second name for one queue, so it is left out.
struct DestName {
    std::string name;
    bool instance = false;
};
std::vector<std::string> queue_names(const std::vector<DestName>& dests);

// The `media` job option: the size, and the source after a comma where there is one; CUPS
// turns the source named there into the PPD's own slot code, which it does not for a
// `media-source` of its own on a PPD queue.
std::string media_option(const std::string& size, const std::string& source);

// Why a stopped queue is stopped, in words: its state message, else its state reasons
// ("media-empty-error" → "out of paper"); empty where neither says anything.
std::string stop_reason(const std::string& message, const std::vector<std::string>& reasons);

// The job that Create-Job made, from its answer's job-id: a missing or non-positive id is none.
std::optional<int> created_job_id(std::optional<int> job_id);

} // namespace posquill
