// The stand-in spooler: call log, planned failures, handle book-keeping and a driver's merge.
#include "fake_print_api.h"

#include <algorithm>
#include <cstring>

#include "utf16.h"
#include "win_constants.h"

namespace posquill {

namespace {

// Formats a handle as "#" followed by its decimal digits, so the handle 257 is logged as "#257";
// every handle argument in the call log goes through here.
std::string hex(std::uintptr_t h) {
    return "#" + std::to_string(h);
}

// Turns a typed handle into the integer used as the key of the open-handle maps, so lookups and
// the log agree on one number per handle.
template <class H> std::uintptr_t raw(H h) {
    return static_cast<std::uintptr_t>(h);
}

// The flagged fields a driver takes over from the device mode it is handed.
constexpr std::uint32_t MERGED =
    DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_DEFAULTSOURCE;

// What only a driver writes: dmSize and dmDriverExtra, which the job never changes.
void put_u16(DevMode& dm, std::size_t at, std::uint16_t v) {
    // A buffer too short for the two bytes is left unchanged instead of overrun.
    if (at + sizeof v <= dm.size())
        std::memcpy(dm.data() + at, &v, sizeof v);
}

} // namespace

// The private part starts at PUBLIC_BYTES and is filled with 0xA0 plus the byte's index modulo 16,
// so a test can tell whether those bytes came back untouched. dmSize and dmDriverExtra are written
// before the public fields are set.
DevMode fake_dev_mode(std::uint32_t fields, std::int16_t paper_size, std::int16_t paper_width,
                      std::int16_t paper_length, std::uint16_t driver_extra) {
    std::vector<std::byte> bytes(DevMode::PUBLIC_BYTES + driver_extra);
    for (std::size_t i = DevMode::PUBLIC_BYTES; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::byte>(0xA0 + i % 16); // the driver's private data
    DevMode dm(std::move(bytes));
    put_u16(dm, DevMode::SIZE_AT, DevMode::PUBLIC_BYTES);
    put_u16(dm, DevMode::DRIVER_EXTRA_AT, driver_extra);
    dm.add_fields(fields);
    dm.set_orientation(1);
    dm.set_paper_size(paper_size);
    dm.set_paper_width(paper_width);
    dm.set_paper_length(paper_length);
    dm.set_default_source(7);
    return dm;
}

// The array is value-initialised, so a short name leaves zero units after it; a name longer than
// the room is cut at the room's size with no terminator.
BinName bin_name(std::u16string_view name) {
    BinName room{};
    std::copy_n(name.begin(), std::min(name.size(), room.size()), room.begin());
    return room;
}

// The printer goes into a deque, so the returned reference stays valid while more printers are
// added; the test adjusts papers, bins, driver_choice and the rest through it.
FakePrinter& FakePrintApi::add_printer(const std::string& name) {
    auto& p = printers_.emplace_back();
    p.name = name;
    p.port = "PORT:" + name;
    p.dev_mode =
        fake_dev_mode(DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | 0x4000, 1, 2159, 2794);
    return p;
}

// Each operation name holds one plan, so a second call replaces the first. The count it is matched
// against is never reset, so nth counts calls since the fake was made, including calls made before
// fail.
void FakePrintApi::fail(const std::string& op, const std::string& text, int nth) {
    planned_[op] = {nth, text};
}

std::vector<std::string> FakePrintApi::ops() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        out.push_back(c.op);
    return out;
}

std::size_t FakePrintApi::count(const std::string& op) const {
    std::size_t n = 0;
    for (const auto& c : calls)
        n += c.op == op;
    return n;
}

// The call is logged before any failure is chosen, so failed calls also show in calls and ops().
// op and also are counted separately; when both have a plan that matches, also's text wins because
// it is checked last. For example, after fail("StartPage", "x", 2), only the second StartPage
// returns "x". The returned pointer points into planned_ and lasts until clear_failures or another
// fail for that name.
const std::string* FakePrintApi::record(const std::string& op, std::vector<std::string> args,
                                        const std::string& also) {
    calls.push_back({op, std::move(args)});
    const std::string* chosen = nullptr;
    for (const std::string& name : {op, also}) {
        if (name.empty())
            continue;
        const int seen = ++seen_[name];
        auto it = planned_.find(name);
        if (it != planned_.end() && (it->second.nth == 0 || it->second.nth == seen))
            chosen = &it->second.text;
    }
    return chosen;
}

// Linear search; with two printers of one name the first added is used.
FakePrinter* FakePrintApi::find(const std::string& name) {
    for (auto& p : printers_)
        if (p.name == name)
            return &p;
    return nullptr;
}

// An unknown or already deleted context is logged in misuse rather than failed, so the calling
// operation still reports Done.
FakePrintApi::Dc* FakePrintApi::live_dc(DcHandle dc, const char* op) {
    auto it = dcs_open_.find(raw(dc));
    if (it != dcs_open_.end())
        return &it->second;
    misuse.push_back(std::string(op) + " on a context that is not open");
    return nullptr;
}

// The flags are only logged; the names come back in the order the printers were added.
Result<std::vector<std::string>> FakePrintApi::enum_printers(std::uint32_t flags) {
    if (auto f = record("EnumPrinters", {std::to_string(flags), "1"}))
        return Failure{*f};
    std::vector<std::string> names;
    for (const auto& p : printers_)
        names.push_back(p.name);
    return names;
}

// Handles come from one counter shared with contexts and fonts, starting after 0x100, so the first
// handle is 257 and no two open handles of any kind are equal. An unknown name is still logged
// before it fails.
Result<PrinterHandle> FakePrintApi::open_printer(const std::string& name) {
    if (auto f = record("OpenPrinter", {name}))
        return Failure{*f};
    if (!find(name))
        return Failure{"The printer name is invalid."};
    printers_open_[++next_] = name;
    return PrinterHandle{next_};
}

Result<PrinterInfo2> FakePrintApi::get_printer(PrinterHandle printer) {
    if (auto f = record("GetPrinter", {hex(raw(printer)), "2"}))
        return Failure{*f};
    auto it = printers_open_.find(raw(printer));
    if (it == printers_open_.end())
        return Failure{"The handle is invalid."};
    // The dereference relies on printers never being removed once added.
    const FakePrinter& p = *find(it->second);
    return PrinterInfo2{p.port, p.dev_mode};
}

Outcome FakePrintApi::close_printer(PrinterHandle printer) {
    if (auto f = record("ClosePrinter", {hex(raw(printer))}))
        return Failure{*f};
    // Closing a handle twice fails the second time, because the first close removed it.
    if (printers_open_.erase(raw(printer)) == 0)
        return Failure{"The handle is invalid."};
    return Done{};
}

Result<std::vector<std::uint16_t>>
FakePrintApi::device_capabilities_papers(const std::string& device, const std::string& port) {
    // A plan for "DeviceCapabilities" hits all four capability queries; only the bin queries also
    // have a name of their own.
    if (auto f = record("DeviceCapabilities", {device, port, std::to_string(DC_PAPERS)}))
        return Failure{*f};
    const FakePrinter* p = find(device);
    // Both the device name and the port must match, so a port taken from another printer fails
    // like an unknown name.
    if (!p || p->port != port)
        return Failure{"The printer name is invalid."};
    return p->papers;
}

Result<std::vector<PaperExtent>>
FakePrintApi::device_capabilities_paper_sizes(const std::string& device, const std::string& port) {
    if (auto f = record("DeviceCapabilities", {device, port, std::to_string(DC_PAPERSIZE)}))
        return Failure{*f};
    const FakePrinter* p = find(device);
    if (!p || p->port != port)
        return Failure{"The printer name is invalid."};
    return p->paper_sizes;
}

Result<std::vector<std::uint16_t>> FakePrintApi::device_capabilities_bins(const std::string& device,
                                                                          const std::string& port) {
    if (auto f = record("DeviceCapabilities", {device, port, std::to_string(DC_BINS)}, "DC_BINS"))
        return Failure{*f};
    const FakePrinter* p = find(device);
    if (!p || p->port != port)
        return Failure{"The printer name is invalid."};
    return p->bins;
}

Result<std::vector<BinName>> FakePrintApi::device_capabilities_bin_names(const std::string& device,
                                                                         const std::string& port) {
    if (auto f = record("DeviceCapabilities", {device, port, std::to_string(DC_BINNAMES)},
                        "DC_BINNAMES"))
        return Failure{*f};
    const FakePrinter* p = find(device);
    if (!p || p->port != port)
        return Failure{"The printer name is invalid."};
    return p->bin_names;
}

Result<std::size_t> FakePrintApi::document_properties_size(PrinterHandle printer,
                                                           const std::string& name) {
    if (auto f = record("DocumentProperties", {hex(raw(printer)), name, "0"}))
        return Failure{*f};
    const FakePrinter* p = find(name);
    if (!p || !printers_open_.contains(raw(printer)))
        return Failure{"The handle is invalid."};
    // driver_bytes lets a test make the driver's full device mode larger than the one GetPrinter
    // hands out.
    return p->driver_bytes ? p->driver_bytes : p->dev_mode.size();
}

Outcome FakePrintApi::document_properties(PrinterHandle printer, const std::string& name,
                                          DevMode& dm) {
    // The incoming device mode is kept before any planned failure, so a test can inspect what was
    // handed over even when the call fails.
    dev_modes_in.push_back(dm);
    if (auto f =
            record("DocumentProperties", {hex(raw(printer)), name, "DM_IN_BUFFER|DM_OUT_BUFFER"}))
        return Failure{*f};
    FakePrinter* p = find(name);
    if (!p || !printers_open_.contains(raw(printer)))
        return Failure{"The handle is invalid."};
    // The driver writes its complete device mode; a smaller buffer would be overrun.
    const std::size_t full = p->driver_bytes ? p->driver_bytes : p->dev_mode.size();
    if (dm.size() < full) {
        misuse.push_back("DocumentProperties output buffer of " + std::to_string(dm.size()) +
                         " bytes for a device mode of " + std::to_string(full));
        return Failure{"The data area passed to a system call is too small."};
    }
    // The result starts from the printer's own defaults, so the caller's private bytes and any
    // field not in MERGED are replaced by the driver's. Its dmDriverExtra is set to full minus
    // PUBLIC_BYTES, for example 64 when full is PUBLIC_BYTES plus 64.
    DevMode merged = p->dev_mode;
    merged.reserve_bytes(full);
    put_u16(merged, DevMode::DRIVER_EXTRA_AT,
            static_cast<std::uint16_t>(full - DevMode::PUBLIC_BYTES));
    // Only fields both flagged by the caller and in MERGED are taken; an unflagged orientation
    // keeps the printer's value.
    const std::uint32_t take = dm.fields() & MERGED;
    if (take & DM_ORIENTATION)
        merged.set_orientation(dm.orientation());
    if (take & DM_PAPERSIZE)
        merged.set_paper_size(dm.paper_size());
    if (take & DM_PAPERLENGTH)
        merged.set_paper_length(dm.paper_length());
    if (take & DM_PAPERWIDTH)
        merged.set_paper_width(dm.paper_width());
    // A bin the driver does not list leaves its default source, as Wine's PostScript driver does.
    const auto bin = static_cast<std::uint16_t>(dm.default_source());
    if ((take & DM_DEFAULTSOURCE) &&
        std::find(p->bins.begin(), p->bins.end(), bin) != p->bins.end())
        merged.set_default_source(dm.default_source());
    merged.add_fields(take);
    // driver_choice runs last, so it sees the merged result and can override anything the merge
    // chose.
    if (p->driver_choice)
        p->driver_choice(merged);
    // Bytes of dm past the merged length keep what the caller had there.
    std::copy(merged.bytes().begin(), merged.bytes().end(), dm.data());
    return Done{};
}

Result<DcHandle> FakePrintApi::create_dc(const std::string& driver, const std::string& device,
                                         const DevMode& dev_mode) {
    // The device mode is kept before any planned failure; the driver name is logged but never
    // checked.
    dc_dev_modes.push_back(dev_mode);
    if (auto f = record("CreateDC", {driver, device, "", "devmode"}))
        return Failure{*f};
    if (!find(device))
        return Failure{"The printer name is invalid."};
    dcs_open_[++next_] = Dc{device};
    return DcHandle{next_};
}

// This call can only be logged, never failed; a dead context or an index outside the four handled
// gives 0.
int FakePrintApi::get_device_caps(DcHandle dc, int index) {
    record("GetDeviceCaps", {hex(raw(dc)), std::to_string(index)});
    const Dc* d = live_dc(dc, "GetDeviceCaps");
    if (!d)
        return 0;
    const DeviceValues& v = find(d->printer)->device;
    switch (index) {
    case LOGPIXELSX:
        return v.dpi_x;
    case LOGPIXELSY:
        return v.dpi_y;
    case PHYSICALOFFSETX:
        return v.off_x;
    case PHYSICALOFFSETY:
        return v.off_y;
    default:
        return 0;
    }
}

// The document name is kept even when StartDoc is planned to fail; a second StartDoc on an open
// document is not flagged.
Outcome FakePrintApi::start_doc(DcHandle dc, const std::string& doc_name) {
    doc_names.push_back(doc_name);
    if (auto f = record("StartDoc", {hex(raw(dc)), doc_name}))
        return Failure{*f};
    if (Dc* d = live_dc(dc, "StartDoc"))
        d->in_doc = true;
    return Done{};
}

Outcome FakePrintApi::start_page(DcHandle dc) {
    if (auto f = record("StartPage", {hex(raw(dc))}))
        return Failure{*f};
    // A page started outside a document is flagged but still marked as open.
    if (Dc* d = live_dc(dc, "StartPage")) {
        if (!d->in_doc)
            misuse.push_back("StartPage outside a document");
        d->in_page = true;
    }
    return Done{};
}

// This cannot fail, so the plan result is ignored; the context lookup only flags misuse.
void FakePrintApi::set_bk_mode(DcHandle dc, int mode) {
    record("SetBkMode", {hex(raw(dc)), std::to_string(mode)});
    live_dc(dc, "SetBkMode");
}

Result<FontHandle> FakePrintApi::create_font_indirect(const LogFont& font) {
    fonts.push_back(font);
    if (auto f = record("CreateFontIndirect",
                        {std::to_string(font.height), std::to_string(font.weight)}))
        return Failure{*f};
    fonts_open_[++next_] = font;
    return FontHandle{next_};
}

// A font that is not open is flagged yet still selected, so TextOut on that context then falls
// back to a default LogFont.
Outcome FakePrintApi::select_object(DcHandle dc, FontHandle font) {
    if (auto f = record("SelectObject", {hex(raw(dc)), hex(raw(font))}))
        return Failure{*f};
    if (!fonts_open_.contains(raw(font)))
        misuse.push_back("SelectObject of a font that is not open");
    if (Dc* d = live_dc(dc, "SelectObject"))
        d->font = raw(font);
    return Done{};
}

Outcome FakePrintApi::text_out(DcHandle dc, std::int32_t x, std::int32_t y,
                               const std::u16string& text) {
    // The text is logged as UTF-8 together with its UTF-16 length, which is the count TextOutW
    // would receive.
    if (auto f = record("TextOut", {hex(raw(dc)), std::to_string(x), std::to_string(y),
                                    utf16_to_utf8(text), std::to_string(text.size())}))
        return Failure{*f};
    if (Dc* d = live_dc(dc, "TextOut")) {
        if (!d->in_page)
            misuse.push_back("TextOut outside a page");
        auto font = fonts_open_.find(d->font);
        texts.push_back(
            {x, y, text, text.size(), font == fonts_open_.end() ? LogFont{} : font->second});
    }
    return Done{};
}

Outcome FakePrintApi::end_page(DcHandle dc) {
    if (auto f = record("EndPage", {hex(raw(dc))}))
        return Failure{*f};
    // Ending a page that was never started is not flagged.
    if (Dc* d = live_dc(dc, "EndPage"))
        d->in_page = false;
    return Done{};
}

Outcome FakePrintApi::end_doc(DcHandle dc) {
    if (auto f = record("EndDoc", {hex(raw(dc))}))
        return Failure{*f};
    if (Dc* d = live_dc(dc, "EndDoc"))
        d->in_doc = false;
    return Done{};
}

Outcome FakePrintApi::abort_doc(DcHandle dc) {
    if (auto f = record("AbortDoc", {hex(raw(dc))}))
        return Failure{*f};
    if (Dc* d = live_dc(dc, "AbortDoc")) {
        if (!d->in_doc)
            misuse.push_back("AbortDoc outside a document");
        // Both flags are cleared, so a page left open by the abort is not reported later.
        d->in_doc = d->in_page = false;
    }
    return Done{};
}

Outcome FakePrintApi::delete_dc(DcHandle dc) {
    if (auto f = record("DeleteDC", {hex(raw(dc))}))
        return Failure{*f};
    // A context still inside a document is flagged and then deleted anyway, so open_handles does
    // not count it afterwards.
    if (Dc* d = live_dc(dc, "DeleteDC")) {
        if (d->in_doc)
            misuse.push_back("DeleteDC with a document neither ended nor aborted");
        dcs_open_.erase(raw(dc));
    }
    return Done{};
}

Outcome FakePrintApi::delete_object(FontHandle font) {
    if (auto f = record("DeleteObject", {hex(raw(font))}))
        return Failure{*f};
    // One misuse entry is added for each live context that still has the font selected; the font
    // is then released regardless.
    for (const auto& [h, d] : dcs_open_)
        if (d.font == raw(font))
            misuse.push_back("DeleteObject of a font selected into a live context");
    if (fonts_open_.erase(raw(font)) == 0)
        misuse.push_back("DeleteObject of a font that is not open");
    return Done{};
}

} // namespace posquill
