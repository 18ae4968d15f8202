// The spooler interface over the real Windows spooler and GDI, wide-character calls only.
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "printers.h"
#include "system_print_api.h"
#include "utf16.h"

namespace posquill {

namespace {

// These asserts tie the casts below to the real layouts: wchar_t text read as char16_t, and
// DevMode's byte offsets into DEVMODEW. A mismatch stops the build instead of misreading a buffer.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
static_assert(offsetof(DEVMODEW, dmSize) == DevMode::SIZE_AT);
static_assert(offsetof(DEVMODEW, dmDriverExtra) == DevMode::DRIVER_EXTRA_AT);
static_assert(offsetof(DEVMODEW, dmFields) == DevMode::FIELDS_AT);
static_assert(offsetof(DEVMODEW, dmOrientation) == DevMode::ORIENTATION_AT);
static_assert(offsetof(DEVMODEW, dmPaperSize) == DevMode::PAPER_SIZE_AT);
static_assert(offsetof(DEVMODEW, dmPaperLength) == DevMode::PAPER_LENGTH_AT);
static_assert(offsetof(DEVMODEW, dmPaperWidth) == DevMode::PAPER_WIDTH_AT);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == DevMode::DEFAULT_SOURCE_AT);
static_assert(sizeof(DEVMODEW) == DevMode::PUBLIC_BYTES);
static_assert(sizeof(LOGFONTW::lfFaceName) / sizeof(WCHAR) == FACE_NAME_UNITS);

// The system's own words for an error code, without the trailing line break.
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text itself and stores its pointer through the
    // argument. That is why the address of buffer is passed where a string would go, and why
    // LocalFree releases it.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    if (n && buffer)
        text.assign(reinterpret_cast<const char16_t*>(buffer), n);
    LocalFree(buffer);
    // Trailing CR, LF and spaces are trimmed from the system's text.
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    // When there is no text for the code, because the code is unknown or FormatMessageW failed,
    // the code's number is used instead.
    if (text.empty())
        return "Windows error " + std::to_string(code) + ".";
    return utf16_to_utf8(text);
}

// The failure of the call just made; every operation clears the error code before its call, so a
// stale code from an earlier call is never reported. Some calls fail without setting an error code;
// the system would then call it success, so the call is named instead.
Failure last_failure(const char* call) {
    // Read before anything else runs, since system_message calls into the system again.
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS)
        return {std::string(call) + " failed without giving a reason."};
    return {system_message(code)};
}

std::wstring wide(const std::string& utf8) {
    // Copied unit for unit into wchar_t, which the assert above makes the same size as char16_t.
    const std::u16string w = utf8_to_utf16(utf8);
    return std::wstring(w.begin(), w.end());
}

std::string narrow(const wchar_t* w) {
    // A null pointer reads as an empty string.
    return w ? utf16_to_utf8(reinterpret_cast<const char16_t*>(w)) : std::string();
}

// Windows handles cross the interface as pointer-width integers, so the interface's handle types
// carry no Windows types. handle<H> turns one back into a Windows handle, and opaque<T> turns a
// Windows handle into the interface's type.
template <class H> H handle(std::uintptr_t raw) {
    return reinterpret_cast<H>(raw);
}
template <class T, class H> T opaque(H h) {
    return static_cast<T>(reinterpret_cast<std::uintptr_t>(h));
}

// A DeviceCapabilities list (DC_PAPERS, DC_PAPERSIZE, DC_BINS, DC_BINNAMES): the count first, then
// the items into room for one more, and no more items kept than were counted.
template <class T>
Result<std::vector<T>> capability_list(const std::string& device, const std::string& port,
                                       WORD capability) {
    SetLastError(ERROR_SUCCESS);
    // Fails with the system's own invalid-printer-name text.
    if (!holds_no_nul(device))
        return Failure{system_message(ERROR_INVALID_PRINTER_NAME)};
    const std::wstring d = wide(device);
    const std::wstring p = wide(port);
    // With no output buffer the call answers the item count, and a negative count is failure. A
    // count of 0 still allocates room for one item.
    const int n = DeviceCapabilitiesW(d.c_str(), p.c_str(), capability, nullptr, nullptr);
    if (n < 0)
        return last_failure("DeviceCapabilitiesW");
    std::vector<T> items(static_cast<std::size_t>(n) + 1);
    // The second call fills the buffer of n + 1 items, and the resize keeps no more than both
    // counts allow. With n = 3 and got = 4, three items stay; with got = 2, two stay.
    const int got = DeviceCapabilitiesW(d.c_str(), p.c_str(), capability,
                                        reinterpret_cast<wchar_t*>(items.data()), nullptr);
    if (got < 0)
        return last_failure("DeviceCapabilitiesW");
    items.resize(std::min<std::size_t>(static_cast<std::size_t>(got), static_cast<std::size_t>(n)));
    return items;
}

class Win32PrintApi final : public PrintApi {
  public:
    // Level 1 gives names only. The first call passes no buffer and learns the size in needed, and
    // each retry resizes the buffer to the latest needed.
    Result<std::vector<std::string>> enum_printers(std::uint32_t flags) override {
        SetLastError(ERROR_SUCCESS);
        DWORD needed = 0;
        DWORD count = 0;
        std::vector<BYTE> buffer;
        // The list may grow between the two calls, so ask until it fits.
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (EnumPrintersW(flags, nullptr, 1, buffer.empty() ? nullptr : buffer.data(),
                              static_cast<DWORD>(buffer.size()), &needed, &count)) {
                std::vector<std::string> names;
                // pName points into buffer itself, so each name is copied out before buffer goes
                // away.
                const auto* info = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
                for (DWORD i = 0; i < count; ++i)
                    names.push_back(narrow(info[i].pName));
                return names;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return last_failure("EnumPrintersW");
            buffer.assign(needed, 0);
        }
        // After four buffers that were too small, the error still standing is the
        // insufficient-buffer code, and that is what gets reported.
        return last_failure("EnumPrintersW");
    }

    Result<PrinterHandle> open_printer(const std::string& name) override {
        SetLastError(ERROR_SUCCESS);
        if (!holds_no_nul(name))
            return Failure{system_message(ERROR_INVALID_PRINTER_NAME)};
        std::wstring w = wide(name);
        HANDLE h = nullptr;
        // OpenPrinterW takes a non-const name, hence the mutable w. The handle returned must go
        // back through close_printer.
        if (!OpenPrinterW(w.data(), &h, nullptr))
            return last_failure("OpenPrinterW");
        return opaque<PrinterHandle>(h);
    }

    Result<PrinterInfo2> get_printer(PrinterHandle printer) override {
        SetLastError(ERROR_SUCCESS);
        HANDLE h = handle<HANDLE>(static_cast<std::uintptr_t>(printer));
        DWORD needed = 0;
        std::vector<BYTE> buffer;
        // Level 2 information, with the buffer grown until it fits, as in enum_printers.
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (GetPrinterW(h, 2, buffer.empty() ? nullptr : buffer.data(),
                            static_cast<DWORD>(buffer.size()), &needed)) {
                const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
                PrinterInfo2 out;
                // The port name and the DevMode both point into buffer, so both are copied out
                // before it goes away.
                out.port_name = narrow(info->pPortName);
                if (const DEVMODEW* dm = info->pDevMode) {
                    // The DevMode is copied as dmSize plus dmDriverExtra bytes: the public fields
                    // followed by the driver's private data, which together make the whole
                    // structure. A null pDevMode sets nothing.
                    const std::size_t n = std::size_t{dm->dmSize} + dm->dmDriverExtra;
                    const auto* bytes = reinterpret_cast<const std::byte*>(dm);
                    out.dev_mode = DevMode(std::vector<std::byte>(bytes, bytes + n));
                }
                return out;
            }
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
                return last_failure("GetPrinterW");
            buffer.assign(needed, 0);
        }
        return last_failure("GetPrinterW");
    }

    Outcome close_printer(PrinterHandle printer) override {
        SetLastError(ERROR_SUCCESS);
        if (!ClosePrinter(handle<HANDLE>(static_cast<std::uintptr_t>(printer))))
            return last_failure("ClosePrinter");
        return Done{};
    }

    Result<std::vector<std::uint16_t>>
    device_capabilities_papers(const std::string& device, const std::string& port) override {
        // WORD and std::uint16_t are both 16-bit unsigned, so each paper code carries over
        // unchanged.
        auto papers = capability_list<WORD>(device, port, DC_PAPERS);
        if (!papers)
            return papers.failure();
        return std::vector<std::uint16_t>(papers->begin(), papers->end());
    }

    Result<std::vector<PaperExtent>>
    device_capabilities_paper_sizes(const std::string& device, const std::string& port) override {
        auto sizes = capability_list<POINT>(device, port, DC_PAPERSIZE);
        if (!sizes)
            return sizes.failure();
        std::vector<PaperExtent> out;
        // Each POINT's x and y become one extent, item for item, in the driver's order.
        for (const POINT& pt : *sizes)
            out.push_back({static_cast<std::int32_t>(pt.x), static_cast<std::int32_t>(pt.y)});
        return out;
    }

    Result<std::vector<std::uint16_t>> device_capabilities_bins(const std::string& device,
                                                                const std::string& port) override {
        auto bins = capability_list<WORD>(device, port, DC_BINS);
        if (!bins)
            return bins.failure();
        return std::vector<std::uint16_t>(bins->begin(), bins->end());
    }

    Result<std::vector<BinName>> device_capabilities_bin_names(const std::string& device,
                                                               const std::string& port) override {
        // Each name fills its room of BIN_NAME_UNITS, with no terminator when it is full.
        using Room = std::array<wchar_t, BIN_NAME_UNITS>;
        static_assert(sizeof(Room) == BIN_NAME_UNITS * sizeof(wchar_t));
        // Each room is copied whole, unused units included. A reader must stop at the first NUL or
        // at the room's end, whichever comes first.
        auto names = capability_list<Room>(device, port, DC_BINNAMES);
        if (!names)
            return names.failure();
        std::vector<BinName> out;
        for (const Room& room : *names) {
            BinName name{};
            std::copy(room.begin(), room.end(), name.begin());
            out.push_back(name);
        }
        return out;
    }

    Result<std::size_t> document_properties_size(PrinterHandle printer,
                                                 const std::string& name) override {
        SetLastError(ERROR_SUCCESS);
        std::wstring w = wide(name);
        // With no DevMode buffers and mode 0, the call answers the number of bytes a full DevMode
        // needs, driver data included.
        const LONG n =
            DocumentPropertiesW(nullptr, handle<HANDLE>(static_cast<std::uintptr_t>(printer)),
                                w.data(), nullptr, nullptr, 0);
        if (n < 0)
            return last_failure("DocumentPropertiesW");
        return static_cast<std::size_t>(n);
    }

    Outcome document_properties(PrinterHandle printer, const std::string& name,
                                DevMode& dev_mode) override {
        SetLastError(ERROR_SUCCESS);
        std::wstring w = wide(name);
        // The settings in dev_mode go in, and the driver's merged result comes back into the same
        // bytes. So dev_mode must already hold at least the size that document_properties_size
        // gave.
        auto* dm = reinterpret_cast<DEVMODEW*>(dev_mode.data());
        const LONG r =
            DocumentPropertiesW(nullptr, handle<HANDLE>(static_cast<std::uintptr_t>(printer)),
                                w.data(), dm, dm, DM_IN_BUFFER | DM_OUT_BUFFER);
        if (r < 0)
            return last_failure("DocumentPropertiesW");
        return Done{};
    }

    Result<DcHandle> create_dc(const std::string& driver, const std::string& device,
                               const DevMode& dev_mode) override {
        SetLastError(ERROR_SUCCESS);
        // Only the device name is checked for a NUL; the driver name is passed to Windows as it
        // stands.
        if (!holds_no_nul(device))
            return Failure{system_message(ERROR_INVALID_PRINTER_NAME)};
        const std::wstring drv = wide(driver);
        const std::wstring dev = wide(device);
        HDC dc = CreateDCW(drv.c_str(), dev.c_str(), nullptr,
                           reinterpret_cast<const DEVMODEW*>(dev_mode.data()));
        if (!dc)
            return last_failure("CreateDCW");
        return opaque<DcHandle>(dc);
    }

    // GetDeviceCaps has no failure code, so its value is passed on as is.
    int get_device_caps(DcHandle dc, int index) override { return GetDeviceCaps(hdc(dc), index); }

    Outcome start_doc(DcHandle dc, const std::string& doc_name) override {
        SetLastError(ERROR_SUCCESS);
        const std::wstring name = wide(doc_name);
        DOCINFOW info{};
        info.cbSize = sizeof(info);
        info.lpszDocName = name.c_str();
        // StartDocW answers a job identifier above zero, so zero or less means failure.
        if (StartDocW(hdc(dc), &info) <= 0)
            return last_failure("StartDocW");
        return Done{};
    }

    Outcome start_page(DcHandle dc) override {
        SetLastError(ERROR_SUCCESS);
        if (StartPage(hdc(dc)) <= 0)
            return last_failure("StartPage");
        return Done{};
    }

    // SetBkMode's answer is dropped: the previous mode, or zero on failure.
    void set_bk_mode(DcHandle dc, int mode) override { SetBkMode(hdc(dc), mode); }

    Result<FontHandle> create_font_indirect(const LogFont& font) override {
        SetLastError(ERROR_SUCCESS);
        // Every field except height, weight and face stays zero from the braces, so the font
        // mapper chooses the rest.
        LOGFONTW lf{};
        lf.lfHeight = font.height;
        lf.lfWeight = font.weight;
        std::copy(font.face.begin(), font.face.end(), lf.lfFaceName);
        // The terminator is forced, so even a face array filled to its last unit ends in NUL.
        lf.lfFaceName[FACE_NAME_UNITS - 1] = L'\0';
        HFONT f = CreateFontIndirectW(&lf);
        if (!f)
            return last_failure("CreateFontIndirectW");
        return opaque<FontHandle>(f);
    }

    Outcome select_object(DcHandle dc, FontHandle font) override {
        SetLastError(ERROR_SUCCESS);
        // SelectObject answers the object it replaced, and null or HGDI_ERROR means nothing was
        // selected. The replaced object is not kept.
        HGDIOBJ old = SelectObject(hdc(dc), handle<HGDIOBJ>(static_cast<std::uintptr_t>(font)));
        if (!old || old == HGDI_ERROR)
            return last_failure("SelectObject");
        return Done{};
    }

    Outcome text_out(DcHandle dc, std::int32_t x, std::int32_t y,
                     const std::u16string& text) override {
        SetLastError(ERROR_SUCCESS);
        // The job keeps every line below INT_MAX units.
        if (!TextOutW(hdc(dc), x, y, reinterpret_cast<const wchar_t*>(text.data()),
                      static_cast<int>(text.size())))
            return last_failure("TextOutW");
        return Done{};
    }

    Outcome end_page(DcHandle dc) override {
        SetLastError(ERROR_SUCCESS);
        // EndPage, EndDoc and AbortDoc each answer above zero on success, so zero or less is the
        // failure for each.
        if (EndPage(hdc(dc)) <= 0)
            return last_failure("EndPage");
        return Done{};
    }

    Outcome end_doc(DcHandle dc) override {
        SetLastError(ERROR_SUCCESS);
        if (EndDoc(hdc(dc)) <= 0)
            return last_failure("EndDoc");
        return Done{};
    }

    Outcome abort_doc(DcHandle dc) override {
        SetLastError(ERROR_SUCCESS);
        if (AbortDoc(hdc(dc)) <= 0)
            return last_failure("AbortDoc");
        return Done{};
    }

    Outcome delete_dc(DcHandle dc) override {
        SetLastError(ERROR_SUCCESS);
        // DeleteDC and DeleteObject answer nonzero on success.
        if (!DeleteDC(hdc(dc)))
            return last_failure("DeleteDC");
        return Done{};
    }

    Outcome delete_object(FontHandle font) override {
        SetLastError(ERROR_SUCCESS);
        if (!DeleteObject(handle<HGDIOBJ>(static_cast<std::uintptr_t>(font))))
            return last_failure("DeleteObject");
        return Done{};
    }

  private:
    // The one conversion from the interface's DC type back to an HDC, used by every call that
    // takes a DC.
    static HDC hdc(DcHandle dc) { return handle<HDC>(static_cast<std::uintptr_t>(dc)); }
};

} // namespace

// Always answers a Win32PrintApi.
std::unique_ptr<PrintApi> make_system_print_api() {
    return std::make_unique<Win32PrintApi>();
}

} // namespace posquill
