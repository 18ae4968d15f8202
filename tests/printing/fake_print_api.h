// A stand-in spooler for tests: records every call with its arguments, keeps each printer's
// device mode the way a driver does, fails any chosen call, and tracks every open handle.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "print_api.h"
#include "print_layout.h"

namespace posquill {

struct FakePrinter {
    std::string name;
    std::string port;
    DevMode dev_mode;                     // the printer's defaults as GetPrinter returns them
    std::size_t driver_bytes = 0;         // the driver's complete device mode; 0: dev_mode's size
    std::vector<std::uint16_t> papers;    // what DeviceCapabilities(DC_PAPERS) lists
    std::vector<PaperExtent> paper_sizes; // DC_PAPERSIZE, in the order of papers
    // DC_BINS: the bins the driver lists; like a real driver it keeps an asked bin only when it
    // lists it. Most drivers list the manual feed.
    std::vector<std::uint16_t> bins{4};
    std::vector<BinName> bin_names; // DC_BINNAMES, in the order of bins
    // What the driver makes of a merged device mode, e.g. another paper in place of one it
    // cannot feed; nothing keeps what it was handed.
    std::function<void(DevMode&)> driver_choice;
    DeviceValues device{600, 600, 100, 75};
};

struct FakeCall {
    std::string op;
    std::vector<std::string> args;
};

struct FakeText {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::u16string text;
    std::size_t count = 0; // in UTF-16 units, as TextOutW is told
    LogFont font;          // the font selected when the line was drawn
};

// A device mode as a driver would report it: DEVMODEW's public part, the given fields set,
// then private bytes that must survive every round trip.
DevMode fake_dev_mode(std::uint32_t fields, std::int16_t paper_size, std::int16_t paper_width,
                      std::int16_t paper_length, std::uint16_t driver_extra = 32);

// A bin name as a driver writes it: NUL-padded, with no terminator when it fills the room (a
// longer name is cut to the room).
BinName bin_name(std::u16string_view name);

class FakePrintApi : public PrintApi {
  public:
    FakePrinter& add_printer(const std::string& name);
    // The nth call (1 = the first) of op fails with text; nth 0 makes every call fail. The
    // DeviceCapabilities queries for bins can also be chosen by "DC_BINS" and "DC_BINNAMES".
    void fail(const std::string& op, const std::string& text, int nth = 1);
    void clear_failures() { planned_.clear(); }

    std::vector<std::string> ops() const; // the operation names of calls, in order
    std::size_t count(const std::string& op) const;
    std::size_t open_handles() const {
        return printers_open_.size() + dcs_open_.size() + fonts_open_.size();
    }

    std::vector<FakeCall> calls;
    std::vector<DevMode> dev_modes_in;  // as handed to DocumentProperties for merging
    std::vector<DevMode> dc_dev_modes;  // as handed to CreateDC
    std::vector<std::string> doc_names; // as handed to StartDoc
    std::vector<FakeText> texts;
    std::vector<LogFont> fonts;      // as handed to CreateFontIndirect
    std::vector<std::string> misuse; // what a real spooler would not forgive

    Result<std::vector<std::string>> enum_printers(std::uint32_t flags) override;
    Result<PrinterHandle> open_printer(const std::string& name) override;
    Result<PrinterInfo2> get_printer(PrinterHandle printer) override;
    Outcome close_printer(PrinterHandle printer) override;
    Result<std::vector<std::uint16_t>> device_capabilities_papers(const std::string& device,
                                                                  const std::string& port) override;
    Result<std::vector<PaperExtent>>
    device_capabilities_paper_sizes(const std::string& device, const std::string& port) override;
    Result<std::vector<std::uint16_t>> device_capabilities_bins(const std::string& device,
                                                                const std::string& port) override;
    Result<std::vector<BinName>> device_capabilities_bin_names(const std::string& device,
                                                               const std::string& port) override;
    Result<std::size_t> document_properties_size(PrinterHandle printer,
                                                 const std::string& name) override;
    Outcome document_properties(PrinterHandle printer, const std::string& name,
                                DevMode& dev_mode) override;
    Result<DcHandle> create_dc(const std::string& driver, const std::string& device,
                               const DevMode& dev_mode) override;
    int get_device_caps(DcHandle dc, int index) override;
    Outcome start_doc(DcHandle dc, const std::string& doc_name) override;
    Outcome start_page(DcHandle dc) override;
    void set_bk_mode(DcHandle dc, int mode) override;
    Result<FontHandle> create_font_indirect(const LogFont& font) override;
    Outcome select_object(DcHandle dc, FontHandle font) override;
    Outcome text_out(DcHandle dc, std::int32_t x, std::int32_t y,
                     const std::u16string& text) override;
    Outcome end_page(DcHandle dc) override;
    Outcome end_doc(DcHandle dc) override;
    Outcome abort_doc(DcHandle dc) override;
    Outcome delete_dc(DcHandle dc) override;
    Outcome delete_object(FontHandle font) override;

  private:
    struct Dc {
        std::string printer;
        std::uintptr_t font = 0; // the selected font, 0 for the context's own
        bool in_doc = false;
        bool in_page = false;
    };
    struct Planned {
        int nth;
        std::string text;
    };

    // Records the call; a failure when it was chosen to fail.
    const std::string* record(const std::string& op, std::vector<std::string> args,
                              const std::string& also = {});
    FakePrinter* find(const std::string& name);
    Dc* live_dc(DcHandle dc, const char* op);

    std::deque<FakePrinter> printers_; // stable addresses for add_printer's references
    std::map<std::string, Planned> planned_;
    std::map<std::string, int> seen_;
    std::uintptr_t next_ = 0x100;
    std::map<std::uintptr_t, std::string> printers_open_;
    std::map<std::uintptr_t, Dc> dcs_open_;
    std::map<std::uintptr_t, LogFont> fonts_open_;
};

} // namespace posquill
