// Matching an envelope against what a printer lists.
#include "cups_offer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace posquill {

namespace {

constexpr double HUNDREDTHS_MM_PER_INCH = 2540.0;
constexpr int TOLERANCE = 100; // a millimetre: drivers round sizes to their own units
constexpr std::size_t NAMES_TOLD = 12;
// Resolutions beyond this are taken for a mistake in what the printer reports.
constexpr int MAX_DPI = 9600;

bool near(int a, int b) {
    return std::abs(a - b) <= TOLERANCE;
}

bool fits(const MediaSize& m, int width, int length) {
    return (near(m.width, width) && near(m.length, length)) ||
           (near(m.width, length) && near(m.length, width));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string offered(const PrinterOffer& offer) {
    if (offer.media.empty())
        return "no paper sizes";
    std::string out;
    for (std::size_t i = 0; i < offer.media.size() && i < NAMES_TOLD; ++i)
        out += (i ? ", " : "") + offer.media[i].name;
    if (offer.media.size() > NAMES_TOLD)
        out += " and " + std::to_string(offer.media.size() - NAMES_TOLD) + " more";
    if (offer.custom)
        out += ", and custom sizes from " + offer.custom_min.name + " to " + offer.custom_max.name;
    return out;
}

bool sane_dpi(int dpi) {
    return dpi > 0 && dpi <= MAX_DPI;
}

} // namespace

std::string manual_source(const std::vector<std::string>& sources) {
    for (const std::string& s : sources)
        if (lower(s) == "manual")
            return s;
    for (const std::string& s : sources)
        if (lower(s).find("manual") != std::string::npos)
            return s;
    return {};
}

Result<JobChoice> choose_job(const PrinterOffer& offer, const Envelope& env) {
    JobChoice job;
    job.width = static_cast<int>(std::lround(env.h_in * HUNDREDTHS_MM_PER_INCH));
    job.length = static_cast<int>(std::lround(env.w_in * HUNDREDTHS_MM_PER_INCH));
    const auto listed =
        std::find_if(offer.media.begin(), offer.media.end(),
                     [&](const MediaSize& m) { return fits(m, job.width, job.length); });
    if (listed != offer.media.end()) {
        job.media = listed->name;
    } else if (!(offer.custom && job.width >= offer.custom_min.width - TOLERANCE &&
                 job.length >= offer.custom_min.length - TOLERANCE &&
                 job.width <= offer.custom_max.width + TOLERANCE &&
                 job.length <= offer.custom_max.length + TOLERANCE)) {
        return Failure{"The printer takes no paper of the envelope size " + std::string(env.label) +
                       ": it offers " + offered(offer) + "."};
    }
    job.source = manual_source(offer.sources);
    const bool given = sane_dpi(offer.dpi_x) && sane_dpi(offer.dpi_y);
    job.dpi_x = given ? offer.dpi_x : FALLBACK_DPI;
    job.dpi_y = given ? offer.dpi_y : FALLBACK_DPI;
    return job;
}

} // namespace posquill
