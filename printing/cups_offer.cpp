// Matching an envelope against what a printer lists.
#include "cups_offer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

namespace posquill {

namespace {

constexpr double HUNDREDTHS_MM_PER_INCH = 2540.0;
// Both sides of a size must be within this many hundredths either way; for example, a listed 10400
// matches a wanted 10478, since they differ by 78.
constexpr int TOLERANCE = 100; // a millimetre: drivers round sizes to their own units
constexpr std::size_t NAMES_TOLD = 12;

bool near(int a, int b) {
    return std::abs(a - b) <= TOLERANCE;
}

// A listed size matches in either orientation, so a size the driver lists long side across still
// counts.
bool fits(const MediaSize& m, int width, int length) {
    return (near(m.width, width) && near(m.length, length)) ||
           (near(m.width, length) && near(m.length, width));
}

std::string lower(std::string s) {
    // Each byte goes through unsigned char, because std::tolower is undefined for negative char
    // values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The words of a name split at anything but letters and digits: "tray-1-man" → tray, 1, man.
std::vector<std::string> tokens(const std::string& s) {
    // Starts with one empty word. A separator closes the current word only if it holds something,
    // so runs of separators add no empty words. The trailing empty word is then dropped, and an
    // empty name gives no words.
    std::vector<std::string> out(1);
    for (char c : s) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out.back() += c;
        else if (!out.back().empty())
            out.emplace_back();
    }
    if (out.back().empty())
        out.pop_back();
    return out;
}

// Hundredths of a millimetre as inches, at most two decimals: 10478 → "4.13", 2540 → "1".
std::string inches(int hundredths_mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", hundredths_mm / HUNDREDTHS_MM_PER_INCH);
    std::string s = text;
    // The trimming only ever stops at the dot or a non-zero digit, because %.2f always writes a
    // dot. For example, "10.00" becomes "10".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Hundredths of a millimetre as millimetres, at most two decimals.
std::string millimetres(int hundredths_mm) {
    std::string s = std::to_string(hundredths_mm / 100);
    if (const int rest = hundredths_mm % 100; rest != 0) {
        // A rest of 5 gives ".05". A rest of 30 gives ".30", trimmed to ".3", so 24130 becomes
        // "241.3".
        s += '.' + std::string(rest < 10 ? "0" : "") + std::to_string(rest);
        if (s.back() == '0')
            s.pop_back();
    }
    return s;
}

std::string size_words(const MediaSize& m) {
    return inches(m.width) + " x " + inches(m.length) + " in";
}

std::string offered(const PrinterOffer& offer) {
    std::string out;
    // Lists at most NAMES_TOLD sizes in the printer's order, using the label where one is known.
    // With 15 sizes, 12 are named, followed by " and 3 more".
    for (std::size_t i = 0; i < offer.media.size() && i < NAMES_TOLD; ++i) {
        const MediaSize& m = offer.media[i];
        out += (i ? ", " : "") + (m.label.empty() ? m.name : m.label);
    }
    if (offer.media.size() > NAMES_TOLD)
        out += " and " + std::to_string(offer.media.size() - NAMES_TOLD) + " more";
    if (offer.custom)
        out += std::string(out.empty() ? "" : ", and ") + "custom sizes from " +
               size_words(offer.custom_min) + " to " + size_words(offer.custom_max);
    return out.empty() ? "no paper sizes" : out;
}

bool sane_dpi(int dpi) {
    return dpi >= MIN_DPI && dpi <= MAX_DPI;
}

bool takes_custom(const PrinterOffer& offer, int width, int length) {
    // Each bound is widened by the tolerance. Unlike fits, the sides are not swapped: width is
    // checked only against the range's widths.
    return offer.custom && width >= offer.custom_min.width - TOLERANCE &&
           length >= offer.custom_min.length - TOLERANCE &&
           width <= offer.custom_max.width + TOLERANCE &&
           length <= offer.custom_max.length + TOLERANCE;
}

// Printer state reasons (RFC 8011, PWG 5100.9) a person meets at a stopped printer.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> REASON_WORDS{{
    {"media-empty", "out of paper"},
    {"media-needed", "paper needed"},
    {"media-jam", "paper jam"},
    {"input-tray-missing", "a paper tray is missing"},
    {"toner-empty", "out of toner"},
    {"toner-low", "toner low"},
    {"marker-supply-empty", "out of ink or toner"},
    {"cover-open", "cover open"},
    {"door-open", "door open"},
    {"interlock-open", "a cover is open"},
    {"offline", "offline"},
    {"paused", "paused"},
    {"shutdown", "switched off"},
    {"output-area-full", "the output tray is full"},
    {"connecting-to-device", "connecting to the printer"},
    {"timed-out", "the printer does not answer"},
    {"spool-area-full", "the print server's spool area is full"},
    {"moving-to-paused", "pausing"},
}};

std::string reason_words(std::string reason) {
    // Strips at most one suffix, and only where something is left before it. So
    // "media-empty-error" becomes "media-empty", while a bare "-error" stays as it is.
    for (std::string_view suffix : {"-error", "-warning", "-report"})
        if (reason.size() > suffix.size() &&
            reason.compare(reason.size() - suffix.size(), suffix.size(), suffix) == 0) {
            reason.resize(reason.size() - suffix.size());
            break;
        }
    for (const auto& [keyword, words] : REASON_WORDS)
        if (reason == keyword)
            return std::string(words);
    // A reason not in the table is shown as its own words, for example "media-low-warning" becomes
    // "media low".
    std::replace(reason.begin(), reason.end(), '-', ' ');
    return reason;
}

} // namespace

std::string manual_source(const std::vector<std::string>& sources) {
    // Tests the lower-cased name but returns the source as the printer spells it. Within each tier
    // below, the first match in the printer's order wins, and a later tier runs only if every
    // earlier tier found nothing.
    const auto first = [&](auto is) -> std::string {
        for (const std::string& s : sources)
            if (is(lower(s)))
                return s;
        return {};
    };
    std::string s = first([](const std::string& l) { return l == "manual"; });
    if (s.empty())
        s = first([](const std::string& l) { return l.find("manual") != std::string::npos; });
    if (s.empty()) // HP's Tray1_Man, which CUPS calls tray-1-man
        s = first([](const std::string& l) {
            const auto t = tokens(l);
            return std::find(t.begin(), t.end(), "man") != t.end();
        });
    if (s.empty())
        s = first([](const std::string& l) { return l == "by-pass-tray"; });
    if (s.empty())
        s = first([](const std::string& l) { return l.find("envelope") != std::string::npos; });
    return s;
}

int dpi_of(int value, bool per_cm) {
    // The upper bound keeps value * 2.54 well inside int after rounding. With per_cm, 118 dots per
    // centimetre become lround(299.72) = 300.
    if (value <= 0 || value > 1000000)
        return 0;
    return per_cm ? static_cast<int>(std::lround(value * 2.54)) : value;
}

std::string custom_media_name(int width, int length) {
    // Negative sides are clamped to 0. Width 10478 and length 24130 give
    // custom_envelope_104.78x241.3mm.
    const int short_side = std::max(0, std::min(width, length));
    const int long_side = std::max(0, std::max(width, length));
    return "custom_envelope_" + millimetres(short_side) + "x" + millimetres(long_side) + "mm";
}

std::vector<std::string> queue_names(const std::vector<DestName>& dests) {
    std::vector<std::string> out;
    for (const DestName& d : dests)
        if (!d.instance)
            out.push_back(d.name);
    return out;
}

std::string media_option(const std::string& size, const std::string& source) {
    return source.empty() ? size : size + "," + source;
}

std::string stop_reason(const std::string& message, const std::vector<std::string>& reasons) {
    if (!message.empty())
        return message;
    std::string out;
    for (const std::string& r : reasons) {
        if (r.empty() || r == "none")
            continue;
        const std::string words = reason_words(r);
        // Words already in the text are skipped, so "media-empty-error" and "media-empty-warning"
        // together read "out of paper" once.
        if (out.find(words) == std::string::npos)
            out += (out.empty() ? "" : ", ") + words;
    }
    return out;
}

std::optional<int> created_job_id(std::optional<int> job_id) {
    // An id of 0 or below counts as no job at all.
    if (job_id && *job_id > 0)
        return job_id;
    return std::nullopt;
}

Result<JobChoice> choose_job(const PrinterOffer& offer, const Envelope& env) {
    JobChoice job;
    // The envelope's height becomes the paper's width across the path and its width becomes the
    // length. A height of 4.125 in gives lround(10477.5) = 10478, and a width of 9.5 in gives
    // 24130.
    job.width = static_cast<int>(std::lround(env.h_in * HUNDREDTHS_MM_PER_INCH));
    job.length = static_cast<int>(std::lround(env.w_in * HUNDREDTHS_MM_PER_INCH));
    const auto listed =
        std::find_if(offer.media.begin(), offer.media.end(),
                     [&](const MediaSize& m) { return fits(m, job.width, job.length); });
    // A listed match sets media. Otherwise media stays empty, which means a custom size, provided
    // the custom range takes it.
    if (listed != offer.media.end())
        job.media = listed->name;
    else if (!takes_custom(offer, job.width, job.length))
        return Failure{"The printer takes no paper of the envelope size " + std::string(env.label) +
                       ": it offers " + offered(offer) + "." + WAY_OUT};
    job.source = manual_source(offer.sources);
    // Both axes must be in range, or both fall back to FALLBACK_DPI, so one bad axis is never
    // paired with a reported good one.
    const bool given = sane_dpi(offer.dpi_x) && sane_dpi(offer.dpi_y);
    job.dpi_x = given ? offer.dpi_x : FALLBACK_DPI;
    job.dpi_y = given ? offer.dpi_y : FALLBACK_DPI;
    return job;
}

} // namespace posquill
