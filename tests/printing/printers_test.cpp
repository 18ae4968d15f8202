// The printer list and the paper probe against the fake spooler, and the default-printer rule.
#include <gtest/gtest.h>

#include "default_printer.h"
#include "fake_print_api.h"
#include "printers.h"

namespace posquill {
namespace {

// Names come back in the order they were added rather than sorted, so "Zeta Laser" stays first,
// and the non-ASCII name must round-trip as the same UTF-8 bytes.
TEST(GetPrinters, ListsLocalAndConnectedPrintersInTheSpoolersOrder) {
    FakePrintApi api;
    for (const char* name : {"Zeta Laser", "Brother HL-L2370DW", "B\xC3\xBCro"})
        api.add_printer(name);
    EXPECT_EQ(get_printers(&api),
              (std::vector<std::string>{"Zeta Laser", "Brother HL-L2370DW", "B\xC3\xBCro"}));
    // A single spooler call is expected, so the list comes from one enumeration.
    ASSERT_EQ(api.calls.size(), 1u);
    EXPECT_EQ(api.calls[0].args,
              (std::vector<std::string>{"6", "1"})); // LOCAL | CONNECTIONS, level 1
}

TEST(GetPrinters, WithoutWindowsPrintingOrWhenEnumerationFailsTheListIsEmpty) {
    // A null api gives an empty list rather than an error.
    EXPECT_TRUE(get_printers(nullptr).empty());
    FakePrintApi api;
    api.add_printer("Office");
    // The printer is added before the failure, so the test expects no partial list when the
    // enumeration fails.
    api.fail("EnumPrinters", "The RPC server is unavailable.");
    EXPECT_TRUE(get_printers(&api).empty());
}

// The cases expect that a name containing "Brother" or "HL-L2370DW" beats the system default,
// matched case-sensitively, and that a system default counts only when it is in the list;
// otherwise the first printer wins, and an empty list gives "".
TEST(DefaultPrinter, FirstAdmittedNameInListOrder) {
    using List = std::vector<std::string>;
    const struct {
        List printers;
        std::string system_default; // CUPS's default destination; the spooler gives none
        std::string expected;
    } cases[] = {
        {{"Front Desk Laser", "Brother Colour Jet", "HL-L2370DW"}, "", "Brother Colour Jet"},
        {{"Front Desk Laser", "HL-L2370DW"}, "", "HL-L2370DW"},
        {{"Front Desk Laser", "brother hl-l2370dw"}, "", "Front Desk Laser"},
        {{}, "", ""},
        {{"Front Desk Laser", "Label", "Office"}, "Office", "Office"},
        {{"Front Desk Laser", "HL-L2370DW", "Office"}, "Office", "HL-L2370DW"},
        {{"Front Desk Laser", "Office"}, "Gone", "Front Desk Laser"},
        {{}, "Office", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(default_printer(c.printers, c.system_default), c.expected);
}

TEST(DriverSupportsPaper, AnswersFromTheDriversListAndFalseOnEveryFailure) {
    struct Case {
        std::string what;
        std::vector<std::uint16_t> papers;
        std::string failing_op;
        std::string name;
        bool answer;
        std::size_t closes;
    };
    // The closes column expects one ClosePrinter whenever OpenPrinter succeeded, even if a later
    // step fails. The embedded-NUL name, built with an explicit length of 8, must be refused
    // before any open.
    const Case cases[] = {
        {"listed", {1, 5, 20, 256}, "", "Office", true, 1},
        {"others only", {1, 5, 38}, "", "Office", false, 1},
        {"none", {}, "", "Office", false, 1},
        {"unknown printer", {20}, "", "Nowhere", false, 0},
        {"open fails", {20}, "OpenPrinter", "Office", false, 0},
        {"level 2 fails", {20}, "GetPrinter", "Office", false, 1},
        {"close fails", {20}, "ClosePrinter", "Office", false, 1},
        {"driver query fails", {20}, "DeviceCapabilities", "Office", false, 1},
        {"name with a NUL", {20}, "", std::string("Office\0x", 8), false, 0},
    };
    for (const auto& c : cases) {
        FakePrintApi api;
        // Only "Office" exists, so "Nowhere" never opens.
        api.add_printer("Office").papers = c.papers;
        if (!c.failing_op.empty())
            api.fail(c.failing_op, "Access is denied.");
        EXPECT_EQ(driver_supports_paper(api, c.name, 20), c.answer) << c.what;
        EXPECT_EQ(api.count("ClosePrinter"), c.closes) << c.what;
        // Only a failed close leaves a handle counted as open.
        EXPECT_EQ(api.open_handles(), c.failing_op == "ClosePrinter" ? 1u : 0u) << c.what;
        if (c.answer) {
            // On success, the driver query is the last call recorded.
            EXPECT_EQ(api.calls.back().args,
                      (std::vector<std::string>{"Office", "PORT:Office", "2"}));
        }
    }
}

} // namespace
} // namespace posquill
