// The few Windows spooler and GDI operations printing needs, behind one narrow interface so the
// print logic runs against the real spooler on Windows and against a fake in tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dev_mode.h"
#include "result.h"

namespace posquill {

// Opaque handles; only the implementation that made one knows what it stands for.
enum class PrinterHandle : std::uintptr_t {};
enum class DcHandle : std::uintptr_t {};
enum class FontHandle : std::uintptr_t {};

// Room in LOGFONT's face-name field, terminator included.
inline constexpr std::size_t FACE_NAME_UNITS = 32;

// The LOGFONT fields the job gives; every other field is zero.
struct LogFont {
    std::int32_t height = 0;
    std::int32_t weight = 0;
    std::array<char16_t, FACE_NAME_UNITS> face{}; // always NUL-terminated

    bool operator==(const LogFont&) const = default;
};

// Room for one name in a DeviceCapabilities DC_BINNAMES list. A driver pads a shorter name with
// NULs but leaves a name that fills the room unterminated.
inline constexpr std::size_t BIN_NAME_UNITS = 24;
using BinName = std::array<char16_t, BIN_NAME_UNITS>;

// A paper's extent as Windows gives it: portrait, in tenths of a millimetre.
struct PaperExtent {
    std::int32_t width = 0;
    std::int32_t length = 0;

    bool operator==(const PaperExtent&) const = default;
};

// The level-2 printer information the job and the probe read.
struct PrinterInfo2 {
    std::string port_name;
    DevMode dev_mode; // empty when the printer carries none
};

// Windows' own constant names are macros there, so they live in win_constants.h, which the
// Windows implementation does not include.
// Names go in and out as UTF-8; drawn text and face names are UTF-16 already, so their
// length is counted in the units the spooler counts.
class PrintApi {
  public:
    virtual ~PrintApi() = default;

    virtual Result<std::vector<std::string>> enum_printers(std::uint32_t flags) = 0; // level 1
    virtual Result<PrinterHandle> open_printer(const std::string& name) = 0;
    virtual Result<PrinterInfo2> get_printer(PrinterHandle printer) = 0; // level 2
    virtual Outcome close_printer(PrinterHandle printer) = 0;
    virtual Result<std::vector<std::uint16_t>>
    device_capabilities_papers(const std::string& device, const std::string& port) = 0;
    // DeviceCapabilities with DC_PAPERSIZE: each listed paper's width and length in tenths of a
    // millimetre, in the order DC_PAPERS lists the codes.
    virtual Result<std::vector<PaperExtent>>
    device_capabilities_paper_sizes(const std::string& device, const std::string& port) = 0;
    // DeviceCapabilities with DC_BINS: the paper bins (sources) the driver lists.
    virtual Result<std::vector<std::uint16_t>>
    device_capabilities_bins(const std::string& device, const std::string& port) = 0;
    // DeviceCapabilities with DC_BINNAMES: each bin's name as the driver wrote it, in the order
    // DC_BINS lists the bins.
    virtual Result<std::vector<BinName>> device_capabilities_bin_names(const std::string& device,
                                                                       const std::string& port) = 0;
    // DocumentProperties with mode 0: the size in bytes of the driver's complete device mode.
    virtual Result<std::size_t> document_properties_size(PrinterHandle printer,
                                                         const std::string& name) = 0;
    // DocumentProperties with DM_IN_BUFFER | DM_OUT_BUFFER, the one buffer serving as both.
    virtual Outcome document_properties(PrinterHandle printer, const std::string& name,
                                        DevMode& dev_mode) = 0;

    virtual Result<DcHandle> create_dc(const std::string& driver, const std::string& device,
                                       const DevMode& dev_mode) = 0;
    virtual int get_device_caps(DcHandle dc, int index) = 0;
    virtual Outcome start_doc(DcHandle dc, const std::string& doc_name) = 0;
    virtual Outcome start_page(DcHandle dc) = 0;
    virtual void set_bk_mode(DcHandle dc, int mode) = 0;
    virtual Result<FontHandle> create_font_indirect(const LogFont& font) = 0;
    virtual Outcome select_object(DcHandle dc, FontHandle font) = 0;
    virtual Outcome text_out(DcHandle dc, std::int32_t x, std::int32_t y,
                             const std::u16string& text) = 0;
    virtual Outcome end_page(DcHandle dc) = 0;
    virtual Outcome end_doc(DcHandle dc) = 0;
    virtual Outcome abort_doc(DcHandle dc) = 0;
    virtual Outcome delete_dc(DcHandle dc) = 0;
    virtual Outcome delete_object(FontHandle font) = 0;
};

} // namespace posquill
