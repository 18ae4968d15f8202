// The print job over the spooler interface: device mode, context, document, the two addresses.
#include "print_job.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "number_text.h"
#include "paper_names.h"
#include "print_layout.h"
#include "printers.h"
#include "win_constants.h"

namespace posquill {

namespace {

constexpr const char* DRIVER = "WINSPOOL";
constexpr double TENTHS_MM_PER_INCH = 254.0;
// What Windows itself says of a printer name it cannot use.
constexpr const char* INVALID_NAME = "The printer name is invalid.";

// A paper extent in tenths of a millimetre: the whole part of inches * 254.
bool tenths_mm(double inches, std::int16_t& out) {
    const double v = std::trunc(inches * TENTHS_MM_PER_INCH);
    if (!std::isfinite(v) || v < 0 || v > std::numeric_limits<std::int16_t>::max())
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

// Within a millimetre: drivers round a paper's extent to their own units.
constexpr std::int32_t TOLERANCE_TENTHS_MM = 10;

bool near(std::int32_t a, std::int32_t b) {
    return a - b <= TOLERANCE_TENTHS_MM && b - a <= TOLERANCE_TENTHS_MM;
}

bool fits(PaperExtent paper, PaperExtent env) {
    return (near(paper.width, env.width) && near(paper.length, env.length)) ||
           (near(paper.width, env.length) && near(paper.length, env.width));
}

// Inches with at most two decimals, trailing zeros dropped: 11, 6.5, 3.63.
std::string inches_text(std::int32_t tenths_mm) {
    std::string t = two_decimals(tenths_mm / TENTHS_MM_PER_INCH);
    while (t.back() == '0')
        t.pop_back();
    if (t.back() == '.')
        t.pop_back();
    return t;
}

// The paper in the user's words: its name where Windows has one, its size where known.
std::string paper_words(std::uint16_t code, PaperExtent extent) {
    const std::string name(paper_name(code));
    std::string size;
    if (extent.width > 0 && extent.length > 0)
        size = inches_text(extent.width) + " x " + inches_text(extent.length) + " in";
    if (!name.empty() && !size.empty() && name != size)
        return name + " (" + size + ") paper";
    if (!name.empty())
        return name + " paper";
    if (!size.empty())
        return size + " paper";
    return "another paper";
}

// A driver may answer a paper it cannot feed with another one and still report success; the
// job must then stop rather than print on the wrong page. What the driver kept is good when it
// is the code asked, a user size of the envelope's extent, or a paper it lists at that extent.
Outcome check_paper_kept(PrintApi& api, const DevMode& dm, const Envelope& env,
                         const std::string& printer, const std::string& port,
                         std::int16_t asked_code, PaperExtent asked) {
    const std::int16_t got = dm.paper_size();
    if (got == asked_code && got != DMPAPER_USER)
        return Done{};
    const PaperExtent user{dm.paper_width(), dm.paper_length()};
    if (got == DMPAPER_USER && fits(user, asked))
        return Done{};
    std::optional<PaperExtent> listed;
    auto codes = api.device_capabilities_papers(printer, port);
    auto sizes = api.device_capabilities_paper_sizes(printer, port);
    if (codes && sizes) {
        for (std::size_t i = 0; i < codes->size() && i < sizes->size(); ++i)
            if ((*codes)[i] == static_cast<std::uint16_t>(got)) {
                listed = (*sizes)[i];
                break;
            }
    }
    if (listed && fits(*listed, asked))
        return Done{};
    // The device mode's own extent counts only where the driver marks it as given.
    const bool extent_given =
        got == DMPAPER_USER ||
        (dm.fields() & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH);
    const PaperExtent chosen = listed ? *listed : extent_given ? user : PaperExtent{};
    const auto code = static_cast<std::uint16_t>(got);
    return Failure{"The printer driver does not take the envelope size " + std::string(env.label) +
                   "; it would print on " + paper_words(code, chosen) + " instead (code " +
                   std::to_string(code) + ")."};
}

// How strongly a bin's name says it is the hand-feed slot, 0 for not at all; the higher wins.
// Drivers name that slot in many ways, so a name counts, in this order of preference, when it
// holds "manual" (or "manuel", as French and German drivers write it: "Manual Feed",
// "Tray 1 (Manual)", "Manuelle Zufuhr"); when "man" stands as a word of its own (HP's
// "Tray1_Man"); when "mp" stands as a word or the letters begin with "mptray" ("MP Tray",
// "MPTray"); when its letters hold "multipurpose" ("Multi-Purpose Tray"); when they hold
// "bypass" ("By-pass Tray"). Letters are compared without case; words are runs of letters, so
// digits and punctuation part them. Only the name's own units count: a name that fills its room
// has no terminator, and the next name's units are not part of it.
int manual_rank(const BinName& raw) {
    std::string letters; // the name's ASCII letters, lower case, other units as spaces
    for (char16_t u : raw) {
        if (u == 0)
            break;
        if (u >= u'A' && u <= u'Z')
            letters += static_cast<char>(u - u'A' + 'a');
        else if (u >= u'a' && u <= u'z')
            letters += static_cast<char>(u);
        else
            letters += ' ';
    }
    std::vector<std::string> words;
    std::string joined; // the letters alone, for names written with hyphens or run together
    std::size_t at = 0;
    while (at < letters.size()) {
        const std::size_t start = letters.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        const std::size_t end = std::min(letters.find(' ', start), letters.size());
        words.push_back(letters.substr(start, end - start));
        joined += words.back();
        at = end;
    }
    const auto has_word = [&words](const char* w) {
        return std::find(words.begin(), words.end(), w) != words.end();
    };
    if (joined.find("manual") != std::string::npos || joined.find("manuel") != std::string::npos)
        return 5;
    if (has_word("man"))
        return 4;
    if (has_word("mp") || std::any_of(words.begin(), words.end(), [](const std::string& w) {
            return w.rfind("mptray", 0) == 0;
        }))
        return 3;
    if (joined.find("multipurpose") != std::string::npos)
        return 2;
    if (joined.find("bypass") != std::string::npos)
        return 1;
    return 0;
}

// The bin to feed the envelope from by hand: DMBIN_MANUAL where the driver lists it, else
// DMBIN_ENVMANUAL (a manual envelope feed), else the listed bin whose name says manual best
// (the first of equals). A query that fails counts as listing nothing: the job goes on.
std::optional<std::uint16_t> manual_bin(PrintApi& api, const std::string& printer,
                                        const std::string& port) {
    auto bins = api.device_capabilities_bins(printer, port);
    if (!bins)
        return std::nullopt;
    for (std::int16_t wanted : {DMBIN_MANUAL, DMBIN_ENVMANUAL}) {
        const auto code = static_cast<std::uint16_t>(wanted);
        if (std::find(bins->begin(), bins->end(), code) != bins->end())
            return code;
    }
    if (bins->empty())
        return std::nullopt;
    auto names = api.device_capabilities_bin_names(printer, port);
    if (!names)
        return std::nullopt;
    std::optional<std::uint16_t> best;
    int best_rank = 0;
    for (std::size_t i = 0; i < bins->size() && i < names->size(); ++i) {
        const int rank = manual_rank((*names)[i]);
        if (rank > best_rank) {
            best_rank = rank;
            best = (*bins)[i];
        }
    }
    return best;
}

// The driver kept the bin asked when the validated device mode still gives it; a driver that
// cannot feed it answers with its default source instead, and still reports success.
bool bin_kept(const DevMode& dm, std::uint16_t bin) {
    return (dm.fields() & DM_DEFAULTSOURCE) &&
           static_cast<std::uint16_t>(dm.default_source()) == bin;
}

// A device mode ready for the job, and whether the driver takes the envelope by hand.
struct JobDevMode {
    DevMode dev_mode;
    Feed feed = Feed::default_source;
};

// On an open printer: the printer's own device mode, changed for this job
// and validated by the driver, in a buffer as large as the driver's complete device mode.
Result<JobDevMode> job_dev_mode(PrintApi& api, PrinterHandle handle, const Envelope& env,
                                const std::string& printer) {
    auto info = api.get_printer(handle);
    if (!info)
        return info.failure();
    if (!info->dev_mode.usable())
        return Failure{"The printer's settings hold no device mode."};
    auto needed = api.document_properties_size(handle, printer);
    if (!needed)
        return needed.failure();
    DevMode dm = std::move(info->dev_mode);
    dm.reserve_bytes(*needed);

    dm.set_orientation(DMORIENT_LANDSCAPE);
    dm.add_fields(DM_ORIENTATION);
    // Paper is described upright: the short side across the paper path, the long along it.
    std::int16_t width = 0;
    std::int16_t length = 0;
    if (!tenths_mm(env.h_in, width) || !tenths_mm(env.w_in, length))
        return Failure{"The envelope's size cannot be given to the printer driver."};
    std::int16_t asked_code = DMPAPER_USER;
    if (driver_supports_paper(api, printer, env.paper_code)) {
        asked_code = static_cast<std::int16_t>(env.paper_code);
        dm.set_paper_size(asked_code);
        dm.add_fields(DM_PAPERSIZE);
    } else {
        dm.set_paper_size(DMPAPER_USER);
        dm.set_paper_width(width);
        dm.set_paper_length(length);
        dm.add_fields(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
    }
    // Without a manual bin the driver's own default source stays, untouched.
    const std::optional<std::uint16_t> bin = manual_bin(api, printer, info->port_name);
    if (bin) {
        dm.set_default_source(static_cast<std::int16_t>(*bin)); // the same 16 bits
        dm.add_fields(DM_DEFAULTSOURCE);
    }
    if (auto done = api.document_properties(handle, printer, dm); !done)
        return done.failure();
    if (auto kept =
            check_paper_kept(api, dm, env, printer, info->port_name, asked_code, {width, length});
        !kept)
        return kept.failure();
    const Feed feed = bin && bin_kept(dm, *bin) ? Feed::manual : Feed::default_source;
    return JobDevMode{std::move(dm), feed};
}

// Open, prepare the device mode, close: the printer is closed on every path, and a failed close is
// the failure told.
Result<JobDevMode> prepare_dev_mode(PrintApi& api, const Envelope& env,
                                    const std::string& printer) {
    auto handle = api.open_printer(printer);
    if (!handle)
        return handle.failure();
    auto dm = job_dev_mode(api, *handle, env, printer);
    if (auto closed = api.close_printer(*handle); !closed)
        return closed.failure();
    return dm;
}

// What a document holds open while it is drawn, so a failure can release it.
struct OpenDoc {
    DcHandle dc;
    bool started = false;
    std::vector<FontHandle> fonts;
};

Outcome draw_address(PrintApi& api, OpenDoc& doc, const AddressLayout& a) {
    auto font = api.create_font_indirect(a.font);
    if (!font)
        return font.failure();
    doc.fonts.push_back(*font);
    if (auto selected = api.select_object(doc.dc, *font); !selected)
        return selected;
    std::int64_t top = a.y_px; // every top was checked to fit 32 bits
    for (const auto& line : a.lines) {
        if (auto drawn = api.text_out(doc.dc, a.x_px, static_cast<std::int32_t>(top), line); !drawn)
            return drawn;
        top += a.line_h;
    }
    return Done{};
}

// Everything drawn on a fresh context, up to the document's end.
Outcome draw_document(PrintApi& api, OpenDoc& doc, const Block& block, const Envelope& env) {
    DeviceValues device;
    device.dpi_x = api.get_device_caps(doc.dc, LOGPIXELSX);
    device.dpi_y = api.get_device_caps(doc.dc, LOGPIXELSY);
    device.off_x = api.get_device_caps(doc.dc, PHYSICALOFFSETX);
    device.off_y = api.get_device_caps(doc.dc, PHYSICALOFFSETY);

    // Laid out before the document starts, so numbers that cannot be printed leave no
    // aborted job behind in the spooler.
    auto from = layout_address(
        {"From", block.from_text, block.from_size, block.from_x, block.from_y}, block.font, device);
    if (!from)
        return from.failure();
    auto to = layout_address({"To", block.to_text, block.to_size, block.to_x, block.to_y},
                             block.font, device);
    if (!to)
        return to.failure();

    if (auto started = api.start_doc(doc.dc, DOC_PREFIX + std::string(env.label)); !started)
        return started;
    doc.started = true;
    if (auto page = api.start_page(doc.dc); !page)
        return page;
    api.set_bk_mode(doc.dc, TRANSPARENT);
    if (auto drawn = draw_address(api, doc, *from); !drawn)
        return drawn;
    if (auto drawn = draw_address(api, doc, *to); !drawn)
        return drawn;
    if (auto page = api.end_page(doc.dc); !page)
        return page;
    if (auto ended = api.end_doc(doc.dc); !ended)
        return ended;
    doc.started = false;
    return Done{};
}

// Fonts go only once the context is gone: a font must not be deleted while selected.
void release_fonts(PrintApi& api, const OpenDoc& doc) {
    for (FontHandle font : doc.fonts)
        api.delete_object(font);
}

} // namespace

std::optional<std::string> print_job(PrintApi& api, const Block& block, const Envelope& env,
                                     const std::string& printer, Feed* feed) {
    if (!holds_no_nul(printer))
        return INVALID_NAME;
    auto dm = prepare_dev_mode(api, env, printer);
    if (!dm)
        return dm.failure().text;

    auto dc = api.create_dc(DRIVER, printer, dm->dev_mode);
    if (!dc)
        return dc.failure().text;
    OpenDoc doc{*dc, false, {}};
    auto drawn = draw_document(api, doc, block, env);
    if (!drawn && doc.started)
        api.abort_doc(doc.dc); // the drawing failure is the one told, not this clean-up's
    // If the context cannot be deleted, its selected font cannot safely be either.
    auto deleted = api.delete_dc(doc.dc);
    if (deleted)
        release_fonts(api, doc);
    if (!drawn)
        return drawn.failure().text;
    if (!deleted)
        return deleted.failure().text;
    if (feed)
        *feed = dm->feed;
    return std::nullopt;
}

} // namespace posquill
