// The envelope print job against the fake spooler: geometry, paper, failures and clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "fake_print_api.h"
#include "number_text.h"
#include "print_command.h"
#include "print_job.h"
#include "spooler_print_system.h"
#include "utf16.h"
#include "win_constants.h"

namespace posquill {
namespace {

// The first two catalogue entries, whose labels the failure texts below print as "#10 (9.5 x
// 4.125)" and "6-3/4 (6.5 x 3.625)".
const Envelope& ENV10 = ENVELOPES[0];
const Envelope& ENV_PERSONAL = ENVELOPES[1];

// Fixture with one fake spooler holding a printer named "Office" on the fake's defaults. print
// runs the real job against it, by default on that printer.
struct PrintJobTest : testing::Test {
    FakePrintApi api;
    // A reference into api, valid for the fixture's life, so a test can change the printer's
    // papers or bins before printing.
    FakePrinter& printer = api.add_printer("Office");

    std::optional<std::string> print(const Block& block, const Envelope& env,
                                     const std::string& name = "Office") {
        return print_job(api, block, env, name);
    }
    // The job left nothing open and did nothing a spooler would refuse.
    void expect_clean() {
        EXPECT_EQ(api.open_handles(), 0u);
        // The streamed misuse.front() is only evaluated when the check fails, that is, when misuse
        // is not empty.
        EXPECT_TRUE(api.misuse.empty()) << api.misuse.front();
    }
};

// The expected drawing for one envelope on one set of device values. Heights are negative, which
// in a GDI font asks for the character height rather than the cell height.
struct FactoryPrint {
    const Envelope* env;
    DeviceValues device;
    std::int32_t from_height, to_height;
    std::int32_t from_x, to_x;
    std::vector<std::int32_t> from_tops, to_tops;
};

TEST_F(PrintJobTest, FactoryBlockDrawsEachLineInItsFontAndPlace) {
    const FactoryPrint cases[] = {
        {&ENV10, {600, 600, 100, 75}, -83, -100, 50, 2240, {75, 179, 283}, {1005, 1130, 1255}},
        {&ENV_PERSONAL, {600, 600, 100, 75}, -75, -91, 20, 1340, {45, 138, 231}, {825, 939, 1053}},
        // Across and down at their own resolutions: sizes and Y follow the one down.
        {&ENV10, {600, 300, 100, 75}, -41, -50, 50, 2240, {0, 52, 104}, {465, 527, 589}},
    };
    for (const auto& c : cases) {
        // A fresh spooler per row, so its fonts, texts, document names and handles belong only to
        // this row's job.
        FakePrintApi fresh;
        fresh.add_printer("Office").device = c.device;
        const Block block = default_block(c.env->label);
        ASSERT_EQ(print_job(fresh, block, *c.env, "Office"), std::nullopt);

        // One font per address: the first for the return address, the second for the recipient.
        ASSERT_EQ(fresh.fonts.size(), 2u);
        EXPECT_EQ(fresh.fonts[0].height, c.from_height);
        EXPECT_EQ(fresh.fonts[1].height, c.to_height);
        EXPECT_EQ(std::u16string(fresh.fonts[0].face.data()), u"Arial");
        ASSERT_EQ(fresh.texts.size(), 6u);
        const std::u16string lines[] = {
            u"Your Name",      u"123 Main St",    u"Fernhollow, ST 00000",
            u"Recipient Name", u"456 Elm Street", u"Anytown, ST 00000"};
        // The first three texts are the return address lines and the last three the recipient's.
        // Each is drawn with its full length as the count.
        for (std::size_t i = 0; i < 6; ++i) {
            const FakeText& t = fresh.texts[i];
            const bool from = i < 3;
            EXPECT_EQ(t.text, lines[i]);
            EXPECT_EQ(t.count, lines[i].size());
            EXPECT_EQ(t.x, from ? c.from_x : c.to_x) << i;
            EXPECT_EQ(t.y, from ? c.from_tops[i] : c.to_tops[i - 3]) << i;
            EXPECT_EQ(t.font.height, from ? c.from_height : c.to_height) << i;
        }
        // StartDoc gets "Envelope - " followed by the label unchanged, not the cleaned name that
        // envelope_page gives.
        EXPECT_EQ(fresh.doc_names,
                  std::vector<std::string>{"Envelope - " + std::string(c.env->label)});
        EXPECT_EQ(fresh.open_handles(), 0u);
        EXPECT_TRUE(fresh.misuse.empty());
    }
}

// Where each call falls in a transcript, for checking the job's order rules by name.
struct Transcript {
    // The recorded calls, read but not owned. The spooler that holds them must outlive the
    // Transcript.
    const std::vector<FakeCall>& calls;

    // The index of every call named op, in call order.
    std::vector<std::size_t> at(const std::string& op) const {
        std::vector<std::size_t> where;
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i].op == op)
                where.push_back(i);
        return where;
    }
    // first and last answer calls.size(), past every real index, when op never ran. all_before
    // checks that both ran before comparing, so that value never passes a comparison.
    std::size_t first(const std::string& op) const {
        const auto where = at(op);
        return where.empty() ? calls.size() : where.front();
    }
    std::size_t last(const std::string& op) const {
        const auto where = at(op);
        return where.empty() ? calls.size() : where.back();
    }
    // Every call of a comes before every call of b, and both happened.
    testing::AssertionResult all_before(const std::string& a, const std::string& b) const {
        if (at(a).empty() || at(b).empty())
            return testing::AssertionFailure() << a << " or " << b << " never called";
        // Comparing a's last call with b's first covers every pair at once.
        if (last(a) < first(b))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << a << " at " << last(a) << " is not before " << b << " at " << first(b);
    }
};

TEST_F(PrintJobTest, CallsGoInTheJobsOrderAndFontsGoAfterTheContext) {
    // Lists only code 20, which the paper rows below expect for the #10 envelope, so the job takes
    // the paper by code.
    printer.papers = {20};
    ASSERT_EQ(print(default_block(ENV10.label), ENV10), std::nullopt);
    const Transcript t{api.calls};

    // One document of one page; one font per address, each line drawn once.
    const std::pair<const char*, std::size_t> counts[] = {
        {"CreateDC", 1},           {"StartDoc", 1},          {"StartPage", 1},
        {"SetBkMode", 1},          {"EndPage", 1},           {"EndDoc", 1},
        {"DeleteDC", 1},           {"AbortDoc", 0},          {"GetDeviceCaps", 4},
        {"CreateFontIndirect", 2}, {"SelectObject", 2},      {"TextOut", 6},
        {"DeleteObject", 2},       {"DeviceCapabilities", 2}};
    // A clean job makes these exact counts. Four device values are read, there are two
    // DeviceCapabilities probes, and there is no AbortDoc because nothing fails.
    for (const auto& [op, n] : counts)
        EXPECT_EQ(api.count(op), n) << op;
    // Opens and closes must match, without fixing how many times the printer is opened.
    EXPECT_EQ(api.count("OpenPrinter"), api.count("ClosePrinter"));

    // The printer is opened by name and read before anything else.
    ASSERT_FALSE(api.calls.empty());
    EXPECT_EQ(api.calls.front().op, "OpenPrinter");
    EXPECT_EQ(api.calls.front().args, std::vector<std::string>{"Office"});
    EXPECT_TRUE(t.all_before("GetPrinter", "DeviceCapabilities"));
    // After the paper probe, the bins are asked for (by the port GetPrinter gave) before the
    // device mode is validated.
    const auto queries = t.at("DeviceCapabilities");
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(api.calls[queries[0]].args.back(), std::to_string(DC_PAPERS));
    EXPECT_EQ(api.calls[queries[1]].args,
              (std::vector<std::string>{"Office", "PORT:Office", std::to_string(DC_BINS)}));
    EXPECT_LT(queries[1], t.last("DocumentProperties"));
    // Validated, probed and closed before the context exists.
    EXPECT_TRUE(t.all_before("DocumentProperties", "CreateDC"));
    EXPECT_TRUE(t.all_before("DeviceCapabilities", "CreateDC"));
    EXPECT_TRUE(t.all_before("ClosePrinter", "CreateDC"));
    // The context is created on the spooler's driver name, with the printer as its device.
    EXPECT_EQ(api.calls[t.first("CreateDC")].args[0], "WINSPOOL");

    // The device values are read from the context before any size is worked out from them.
    EXPECT_TRUE(t.all_before("CreateDC", "GetDeviceCaps"));
    EXPECT_TRUE(t.all_before("GetDeviceCaps", "CreateFontIndirect"));
    // The four device values are read in this fixed order, so a change of order fails here.
    std::vector<std::string> caps;
    for (std::size_t i : t.at("GetDeviceCaps"))
        caps.push_back(api.calls[i].args[1]);
    EXPECT_EQ(caps, (std::vector<std::string>{"88", "90", "112", "113"}));

    // Document, page and a transparent background before the first line.
    EXPECT_TRUE(t.all_before("StartDoc", "StartPage"));
    EXPECT_TRUE(t.all_before("StartPage", "SetBkMode"));
    EXPECT_TRUE(t.all_before("SetBkMode", "TextOut"));
    // A transparent background mode, so drawing text does not fill the box behind each line.
    EXPECT_EQ(api.calls[t.first("SetBkMode")].args[1], std::to_string(TRANSPARENT));

    // Fonts go after the context; each address's font is selected before its lines.
    EXPECT_TRUE(t.all_before("CreateDC", "CreateFontIndirect"));
    const auto fonts = t.at("CreateFontIndirect");
    const auto selects = t.at("SelectObject");
    const auto lines = t.at("TextOut");
    ASSERT_EQ(fonts.size(), 2u);
    ASSERT_EQ(selects.size(), 2u);
    ASSERT_EQ(lines.size(), 6u);
    // For each address, the font is created before it is selected and selected before its three
    // lines. The first address's lines are all drawn before the second font even exists.
    for (std::size_t f = 0; f < 2; ++f) {
        EXPECT_LT(fonts[f], selects[f]) << f;
        for (std::size_t l = 3 * f; l < 3 * f + 3; ++l) {
            EXPECT_LT(selects[f], lines[l]) << l;
            if (f == 0) {
                EXPECT_LT(lines[l], fonts[1]) << l;
            }
        }
    }

    // Closed in reverse: page, document, context, and the fonts only once no context holds them.
    EXPECT_TRUE(t.all_before("TextOut", "EndPage"));
    EXPECT_TRUE(t.all_before("EndPage", "EndDoc"));
    EXPECT_TRUE(t.all_before("EndDoc", "DeleteDC"));
    // Fonts are deleted only after DeleteDC, and the very last call of the job is a DeleteObject.
    EXPECT_TRUE(t.all_before("DeleteDC", "DeleteObject"));
    EXPECT_EQ(t.last("DeleteObject"), api.calls.size() - 1);
    expect_clean();
}

// The paper one row expects in the mode handed to DocumentProperties. Width and length are in
// tenths of a millimetre, and added holds the flags the job must set.
struct PaperCase {
    const Envelope* env;
    std::vector<std::uint16_t> papers;
    bool probe_fails;
    std::int16_t paper_size, paper_width, paper_length;
    std::uint32_t added;
};

TEST(PrintJobPaper, CodeWhenListedElseUserSizeShortSideAcrossFlagsOnlyAdded) {
    // own is the three paper flags plus 0x4000, a flag the job never sets. Its survival in every
    // result shows the job only ORs flags in.
    const std::uint32_t own = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | 0x4000;
    // Orientation and source flags are added on every job, matching the landscape and manual-bin
    // checks below.
    const std::uint32_t turn = DM_ORIENTATION | DM_DEFAULTSOURCE;
    // A listed code (20 for #10, 38 for 6-3/4) is used as is, leaving the starting 2159 by 2794
    // and their flags alone. Otherwise, or when the probe fails, code 256 is used with the short
    // side across and the long side down, fractions dropped: 4.125 in = 1047.75 → 1047, 9.5 in →
    // 2413, 3.625 in → 920 and 6.5 in → 1651.
    const PaperCase cases[] = {
        {&ENV10, {1, 20, 256}, false, 20, 2159, 2794, turn | DM_PAPERSIZE},
        {&ENV_PERSONAL, {38}, false, 38, 2159, 2794, turn | DM_PAPERSIZE},
        {&ENV10,
         {1, 38},
         false,
         256,
         1047,
         2413,
         turn | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
        {&ENV_PERSONAL,
         {},
         false,
         256,
         920,
         1651,
         turn | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
        {&ENV_PERSONAL,
         {38},
         true,
         256,
         920,
         1651,
         turn | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
    };
    for (const auto& c : cases) {
        // Each row runs twice: once with the paper flags already set, and once with only 0x4000.
        // Expecting start | added both times proves that flags are added and never cleared.
        for (std::uint32_t start : {own, std::uint32_t{0x4000}}) {
            FakePrintApi api;
            FakePrinter& p = api.add_printer("Office");
            p.papers = c.papers;
            // The printer's mode starts on code 1 at 2159 by 2794 tenths of a millimetre, the 8.5
            // by 11 in that the failure texts call Letter.
            p.dev_mode = fake_dev_mode(start, 1, 2159, 2794);
            // Because the driver reports a larger size than the stored mode, the job can only
            // match it by asking the driver.
            p.driver_bytes = p.dev_mode.size() + 96; // the driver's full mode is larger
            if (c.probe_fails)
                api.fail("DeviceCapabilities", "The RPC server is unavailable.");
            ASSERT_EQ(print_job(api, default_block(c.env->label), *c.env, "Office"), std::nullopt);

            ASSERT_EQ(api.dev_modes_in.size(), 1u);
            const DevMode& in = api.dev_modes_in[0];
            EXPECT_EQ(in.size(), p.driver_bytes); // sized by asking the driver first
            EXPECT_EQ(in.orientation(), DMORIENT_LANDSCAPE);
            EXPECT_EQ(in.default_source(), DMBIN_MANUAL);
            EXPECT_EQ(in.paper_size(), c.paper_size) << c.env->label;
            EXPECT_EQ(in.paper_width(), c.paper_width) << c.env->label;
            EXPECT_EQ(in.paper_length(), c.paper_length) << c.env->label;
            EXPECT_EQ(in.fields(), start | c.added) << c.env->label;
            // The driver's private data survives, and CreateDC gets what the driver returned.
            EXPECT_TRUE(std::equal(p.dev_mode.bytes().begin() + DevMode::PUBLIC_BYTES,
                                   p.dev_mode.bytes().end(),
                                   in.bytes().begin() + DevMode::PUBLIC_BYTES));
            ASSERT_EQ(api.dc_dev_modes.size(), 1u);
            EXPECT_EQ(api.dc_dev_modes[0].paper_size(), c.paper_size);
            EXPECT_EQ(api.dc_dev_modes[0].fields(), start | c.added);
            EXPECT_EQ(api.open_handles(), 0u);
        }
    }
}

// What a driver answers in place of the paper asked, and whether the job may go on.
struct KeptCase {
    const char* what;
    const Envelope* env;
    std::vector<std::uint16_t> papers;
    std::vector<PaperExtent> sizes;
    std::int16_t chosen_code; // 0: the driver keeps what it was handed
    std::int16_t chosen_width, chosen_length;
    const char* failure; // nullptr: printed
};

TEST(PrintJobPaper, ADriverThatPicksAnotherPaperStopsTheJobBeforeTheDocument) {
    const PaperExtent letter{2159, 2794}, env10{1047, 2413}, personal{920, 1651};
    // A user size within 1 mm on each side passes: 911 and 1661 against 920 and 1651 are 0.9 and
    // 1.0 mm off, while 1662 is 1.1 mm off and is refused. A listed size may be turned either way,
    // but 2433 against 2413 is 2 mm off. A refusal names a code the texts know (1, 20), or else
    // gives inches from the listed size or the mode's own extent.
    const KeptCase cases[] = {
        {"code kept", &ENV10, {1, 20}, {letter, env10}, 0, 0, 0, nullptr},
        {"user size kept", &ENV_PERSONAL, {1}, {letter}, 0, 0, 0, nullptr},
        {"user size rounded within 1 mm", &ENV_PERSONAL, {1}, {letter}, 256, 911, 1661, nullptr},
        {"listed paper of the same size",
         &ENV_PERSONAL,
         {1, 300},
         {letter, personal},
         300,
         0,
         0,
         nullptr},
        {"listed paper of the same size turned",
         &ENV_PERSONAL,
         {1, 301},
         {letter, {1651, 920}},
         301,
         0,
         0,
         nullptr},
        {"11 x 14 for the user size",
         &ENV_PERSONAL,
         {1, 256},
         {letter, {2794, 3556}},
         256,
         2794,
         3556,
         "The printer driver does not take the envelope size 6-3/4 (6.5 x 3.625); it would print "
         "on 11 x 14 in paper instead (code 256)."},
        {"user size 1.1 mm off",
         &ENV_PERSONAL,
         {1},
         {letter},
         256,
         920,
         1662,
         "The printer driver does not take the envelope size 6-3/4 (6.5 x 3.625); it would print "
         "on 3.62 x 6.54 in paper instead (code 256)."},
        {"letter for the #10 code",
         &ENV10,
         {1, 20},
         {letter, env10},
         1,
         0,
         0,
         "The printer driver does not take the envelope size #10 (9.5 x 4.125); it would print "
         "on Letter (8.5 x 11 in) paper instead (code 1)."},
        {"listed paper 2 mm off",
         &ENV10,
         {20, 400},
         {env10, {1047, 2433}},
         400,
         0,
         0,
         "The printer driver does not take the envelope size #10 (9.5 x 4.125); it would print "
         "on 4.12 x 9.58 in paper instead (code 400)."},
        {"a listed envelope of another size",
         &ENV_PERSONAL,
         {1, 20},
         {letter, env10},
         20,
         0,
         0,
         "The printer driver does not take the envelope size 6-3/4 (6.5 x 3.625); it would print "
         "on Envelope #10 (4.12 x 9.5 in) paper instead (code 20)."},
        {"letter for the user size, the user extent left as it was",
         &ENV_PERSONAL,
         {1},
         {letter},
         1,
         0,
         0,
         "The printer driver does not take the envelope size 6-3/4 (6.5 x 3.625); it would print "
         "on Letter (8.5 x 11 in) paper instead (code 1)."},
        {"a code it does not list",
         &ENV10,
         {20},
         {env10},
         77,
         0,
         0,
         "The printer driver does not take the envelope size #10 (9.5 x 4.125); it would print "
         "on 8.5 x 11 in paper instead (code 77)."},
    };
    for (const auto& c : cases) {
        FakePrintApi api;
        FakePrinter& p = api.add_printer("Office");
        p.papers = c.papers;
        p.paper_sizes = c.sizes;
        // chosen_code 0 leaves driver_choice unset, so the driver hands back the job's mode
        // unchanged.
        if (c.chosen_code) {
            // Captures the row by reference; the row outlives the job, which runs within this
            // iteration.
            p.driver_choice = [&c](DevMode& dm) {
                dm.set_paper_size(c.chosen_code);
                // Width and length change only when a row gives them. A code change alone leaves
                // the user extent as the job wrote it, as in "letter for the user size".
                if (c.chosen_width)
                    dm.set_paper_width(c.chosen_width);
                if (c.chosen_length)
                    dm.set_paper_length(c.chosen_length);
            };
        }
        const auto failure = print_job(api, default_block(c.env->label), *c.env, "Office");
        if (!c.failure) {
            EXPECT_EQ(failure, std::nullopt) << c.what;
            EXPECT_EQ(api.count("EndDoc"), 1u) << c.what;
        } else {
            // A refused paper ends the job before any context or document, so nothing reaches the
            // queue.
            EXPECT_EQ(failure, std::optional<std::string>(c.failure)) << c.what;
            // Nothing reaches the queue, and the printer is closed again.
            EXPECT_EQ(api.count("CreateDC"), 0u) << c.what;
            EXPECT_EQ(api.count("StartDoc"), 0u) << c.what;
        }
        EXPECT_EQ(api.open_handles(), 0u) << c.what;
        EXPECT_TRUE(api.misuse.empty()) << c.what;
    }
}

TEST(PrintJobPaper, AnUnanswerablePaperListCountsAsAnotherPaper) {
    FakePrintApi api;
    FakePrinter& p = api.add_printer("Office");
    p.papers = {20, 300};
    // Both codes are listed with the #10 size, and the driver swaps 20 for 300. With the
    // paper-size ask failing, the job cannot see that 300 matches, so it refuses and reports the
    // mode's extent in inches.
    p.paper_sizes = {{1047, 2413}, {1047, 2413}};
    p.driver_choice = [](DevMode& dm) { dm.set_paper_size(300); };
    api.fail("DeviceCapabilities", "The RPC server is unavailable.", 4); // the DC_PAPERSIZE ask
    EXPECT_EQ(
        print_job(api, default_block(ENV10.label), ENV10, "Office"),
        "The printer driver does not take the envelope size #10 (9.5 x 4.125); it would print "
        "on 8.5 x 11 in paper instead (code 300).");
    EXPECT_EQ(api.count("CreateDC"), 0u);
    EXPECT_EQ(api.open_handles(), 0u);
}

// Which bin the job asks for, and what the status line is told, by what the driver lists.
struct BinCase {
    const char* what;
    std::vector<std::uint16_t> bins;
    std::vector<BinName> names;
    int failing_query = 0; // 1: DC_BINS fails, 2: DC_BINNAMES fails
    std::function<void(DevMode&)> driver_choice;
    std::optional<std::uint16_t> asked; // nothing: no bin asked, the driver's default stays
    Feed feed;
};

// Turns plain names into the fake's fixed-width BinName entries through bin_name.
std::vector<BinName> names(std::initializer_list<std::u16string_view> list) {
    std::vector<BinName> out;
    for (auto n : list)
        out.push_back(bin_name(n));
    return out;
}

TEST(PrintJobBin, TheManualBinByNumberElseByNameElseTheDefaultSourceSaidSo) {
    // Five bin numbers from 256, paired with names by position in the rows that use them.
    const std::vector<std::uint16_t> wine_bins{256, 257, 258, 259, 260};
    // 24 units each, so neither carries a terminator; the second says manual only in its last
    // six units.
    const std::u16string_view full = u"Upper Cassette Tray 0001";
    const std::u16string_view full_manual = u"Second Tray, Feed Manual";
    // Both names fill BIN_NAME_UNITS exactly, so the job must stop at the width instead of reading
    // on into the next entry.
    ASSERT_EQ(full.size(), BIN_NAME_UNITS);
    ASSERT_EQ(full_manual.size(), BIN_NAME_UNITS);
    // Builds a driver_choice that sets the mode's source to bin, standing for a driver that
    // answers with a different bin than asked.
    const auto keeps = [](std::int16_t bin) {
        return [bin](DevMode& dm) { dm.set_default_source(bin); };
    };
    // Bin 4 is chosen by number before 6. Failing those, the choice goes by name in this rank:
    // manual, a "man" word, MP, multipurpose, then bypass. Ties go to the earlier bin, and words
    // that only contain those letters do not count. Counts of bins and names that differ, or a
    // failed query, ask no bin. A driver that answers with another bin, or drops the source flag,
    // still prints, but the reply tells the default source.
    const BinCase cases[] = {
        {"DMBIN_MANUAL listed",
         {1, 4, 7},
         names({u"Upper", u"Manual", u"Auto"}),
         0,
         {},
         4,
         Feed::manual},
        {"DMBIN_MANUAL listed, the names unasked and unanswerable",
         {15, 4},
         {},
         2,
         {},
         4,
         Feed::manual},
        {"DMBIN_ENVMANUAL when DMBIN_MANUAL is not listed",
         {7, 256, 6},
         names({u"Auto", u"Manual Feed", u"Envelope Manual"}),
         0,
         {},
         6,
         Feed::manual},
        {"Wine's numbers from 256 for a PPD's slots",
         wine_bins,
         names({u"Tray 1", u"Tray 2", u"Tray 3", u"Envelope Feeder", u"Manual Feed"}),
         0,
         {},
         260,
         Feed::manual},
        {"HP's Tray1_Man",
         {256, 257, 258},
         names({u"Automatically Select", u"Tray 1", u"Tray1_Man"}),
         0,
         {},
         258,
         Feed::manual},
        {"manual before every other name, in any case",
         wine_bins,
         names({u"Bypass Tray", u"Multipurpose Tray", u"MP Tray", u"Tray1_Man", u"MANUAL"}),
         0,
         {},
         260,
         Feed::manual},
        {"a man word before MP",
         wine_bins,
         names({u"Bypass Tray", u"Multipurpose Tray", u"MP Tray", u"Tray 1 Man", u"Tray 2"}),
         0,
         {},
         259,
         Feed::manual},
        {"MP before multipurpose",
         wine_bins,
         names({u"Bypass Tray", u"Multipurpose Tray", u"MPTray", u"Tray 1", u"Tray 2"}),
         0,
         {},
         258,
         Feed::manual},
        {"multipurpose before bypass",
         wine_bins,
         names({u"By-pass Tray", u"Multi-Purpose Tray", u"Tray 1", u"Tray 2", u"Tray 3"}),
         0,
         {},
         257,
         Feed::manual},
        {"bypass alone",
         wine_bins,
         names({u"Tray 1", u"Tray 2", u"BYPASS", u"Tray 3", u"Tray 4"}),
         0,
         {},
         258,
         Feed::manual},
        {"the first of equals",
         wine_bins,
         names({u"Tray 1", u"Manual Feed", u"Manual Envelope", u"Tray 3", u"Tray 4"}),
         0,
         {},
         257,
         Feed::manual},
        {"a French driver's name",
         {257, 258},
         names({u"Bac 1", u"Alimentation manuelle"}),
         0,
         {},
         258,
         Feed::manual},
        {"a full name is not run into the next",
         {256, 257},
         names({full, u"Manual"}),
         0,
         {},
         257,
         Feed::manual},
        {"a full name that says manual",
         {256, 257},
         names({u"Tray 1", full_manual}),
         0,
         {},
         257,
         Feed::manual},
        {"words that only hold the letters",
         wine_bins,
         names({u"Main Tray", u"Manhattan", u"Command", u"Mpx", u"Tray 5"}),
         0,
         {},
         std::nullopt,
         Feed::default_source},
        {"no manual bin",
         {7, 256},
         names({u"Automatic", u"Tray 2"}),
         0,
         {},
         std::nullopt,
         Feed::default_source},
        {"no bins at all", {}, {}, 0, {}, std::nullopt, Feed::default_source},
        {"more bins than names",
         {256, 257, 258},
         names({u"Tray 1", u"Tray 2"}),
         0,
         {},
         std::nullopt,
         Feed::default_source},
        {"more names than bins",
         {256},
         names({u"Tray 1", u"Manual"}),
         0,
         {},
         std::nullopt,
         Feed::default_source},
        {"DC_BINS fails", {4}, {}, 1, {}, std::nullopt, Feed::default_source},
        {"DC_BINNAMES fails",
         {256, 257},
         names({u"Tray 1", u"Manual"}),
         2,
         {},
         std::nullopt,
         Feed::default_source},
        {"the driver answers with another bin", {4, 7}, {}, 0, keeps(7), 4, Feed::default_source},
        {"the driver answers with another named bin",
         {256, 257},
         names({u"Tray 1", u"Manual"}),
         0,
         keeps(256),
         257,
         Feed::default_source},
        {"the driver drops the source from the fields",
         {4},
         {},
         0,
         [](DevMode& dm) {
             // Clears DM_DEFAULTSOURCE by writing the fields word straight into the mode's bytes
             // at FIELDS_AT.
             std::uint32_t f = dm.fields() & ~DM_DEFAULTSOURCE;
             std::memcpy(dm.data() + DevMode::FIELDS_AT, &f, sizeof f);
         },
         4,
         Feed::default_source},
    };
    const Block block = default_block(ENV10.label);
    for (const auto& c : cases) {
        // After the move the system owns the spooler. api still refers to the same object, since
        // moving the pointer does not move what it points to.
        auto owned = std::make_unique<FakePrintApi>();
        FakePrintApi& api = *owned;
        FakePrinter& p = api.add_printer("Office");
        p.papers = {20};
        p.bins = c.bins;
        p.bin_names = c.names;
        p.driver_choice = c.driver_choice;
        if (c.failing_query)
            api.fail(c.failing_query == 1 ? "DC_BINS" : "DC_BINNAMES",
                     "The RPC server is unavailable.");
        // The fake's own source before the job, to show that a job asking no bin leaves both the
        // source and its flag alone.
        const std::int16_t own_source = p.dev_mode.default_source();

        SpoolerPrintSystem system(std::move(owned));
        const PrintReply reply = print_shown(&system, "", [&] {
            return ShownEnvelope{&block, &ENV10, "Office"};
        });
        ASSERT_TRUE(reply.sent) << c.what << ": " << reply.text;
        // The status line gains the default-source note whenever the reported feed is not manual,
        // including when a bin was asked but the driver did not keep it.
        EXPECT_EQ(reply.text,
                  c.feed == Feed::manual
                      ? "Sent to printer: Office"
                      : "Sent to printer: Office (it has no manual feed; the envelope is taken "
                        "from its default source)")
            << c.what;

        ASSERT_EQ(api.dev_modes_in.size(), 1u) << c.what;
        const DevMode& in = api.dev_modes_in[0];
        if (c.asked) {
            EXPECT_EQ(static_cast<std::uint16_t>(in.default_source()), *c.asked) << c.what;
            EXPECT_TRUE(in.fields() & DM_DEFAULTSOURCE) << c.what;
        } else {
            EXPECT_EQ(in.default_source(), own_source) << c.what;
            EXPECT_FALSE(in.fields() & DM_DEFAULTSOURCE) << c.what;
        }
        // The names are asked only when the number does not do.
        const bool by_number =
            c.failing_query != 1 && (std::find(c.bins.begin(), c.bins.end(), 4) != c.bins.end() ||
                                     std::find(c.bins.begin(), c.bins.end(), 6) != c.bins.end());
        std::size_t name_asks = 0;
        for (const auto& call : api.calls)
            name_asks +=
                call.op == "DeviceCapabilities" && call.args[2] == std::to_string(DC_BINNAMES);
        EXPECT_EQ(name_asks, by_number || c.bins.empty() || c.failing_query == 1 ? 0u : 1u)
            << c.what;
        // Either way the envelope goes to the spooler as one whole document.
        EXPECT_EQ(api.count("EndDoc"), 1u) << c.what;
        EXPECT_EQ(api.open_handles(), 0u) << c.what;
        EXPECT_TRUE(api.misuse.empty()) << c.what;
    }
}

TEST(PrintJobBin, TheFeedIsToldOnlyForAJobThatWentAndEachJobAfresh) {
    const Block block = default_block(ENV10.label);
    {
        FakePrintApi api;
        api.add_printer("Office").bins = {7};
        Feed feed = Feed::manual;
        // feed is an out parameter. With only bin 7 listed, a job that goes sets it to
        // default_source even though it started as manual.
        ASSERT_EQ(print_job(api, block, ENV10, "Office", &feed), std::nullopt);
        EXPECT_EQ(feed, Feed::default_source);
        api.fail("EndDoc", "The device is not ready.", 0);
        feed = Feed::manual;
        EXPECT_EQ(print_job(api, block, ENV10, "Office", &feed), "The device is not ready.");
        EXPECT_EQ(feed, Feed::manual); // untouched by a job that did not go
    }
    // One system for several jobs: a failure after a job from the default source says only its
    // failure, and a later job with the manual feed says nothing of the source.
    auto owned = std::make_unique<FakePrintApi>();
    FakePrintApi& api = *owned;
    FakePrinter& p = api.add_printer("Office");
    p.bins = {7};
    SpoolerPrintSystem system(std::move(owned));
    const auto shown = [&] { return ShownEnvelope{&block, &ENV10, "Office"}; };
    EXPECT_EQ(print_shown(&system, "", shown).text,
              "Sent to printer: Office (it has no manual feed; the envelope is taken from its "
              "default source)");
    api.fail("EndDoc", "The device is not ready.", 0);
    const PrintReply failed = print_shown(&system, "", shown);
    EXPECT_FALSE(failed.sent);
    EXPECT_EQ(failed.text, "Print failed:\nThe device is not ready.");
    api.clear_failures();
    // Adding bin 4 gives a manual bin, and the reply drops the note. No earlier job's default
    // source carries over.
    p.bins = {7, 4};
    EXPECT_EQ(print_shown(&system, "", shown).text, "Sent to printer: Office");
    EXPECT_EQ(api.open_handles(), 0u);
}

struct FailureCase {
    std::string op;
    int nth;
    // printer_handle_left is expected only for the ClosePrinter row. context_left is set only for
    // DeleteDC, whose failure keeps the context and the fonts it holds.
    bool printer_handle_left; // only a close that itself fails leaves its handle
    bool context_left;
};

TEST_F(PrintJobTest, EachFailureGivesItsOwnTextAndReleasesWhatWasOpened) {
    // Each row makes the nth call of one operation fail, from opening the printer through to
    // deleting the context.
    const FailureCase cases[] = {
        {"OpenPrinter", 1, false, false},
        {"GetPrinter", 1, false, false},
        {"DocumentProperties", 1, false, false},
        {"DocumentProperties", 2, false, false},
        {"ClosePrinter", 2, true, false},
        {"CreateDC", 1, false, false},
        {"StartDoc", 1, false, false},
        {"StartPage", 1, false, false},
        {"CreateFontIndirect", 1, false, false},
        {"CreateFontIndirect", 2, false, false},
        {"SelectObject", 2, false, false},
        {"TextOut", 1, false, false},
        {"TextOut", 5, false, false},
        {"EndPage", 1, false, false},
        {"EndDoc", 1, false, false},
        {"DeleteDC", 1, false, true},
    };
    for (const auto& c : cases) {
        FakePrintApi api;
        api.add_printer("Office").papers = {20};
        // The failing call's own text must come back unchanged as the job's result.
        const std::string text = c.op + " failed: Access is denied.";
        api.fail(c.op, text, c.nth);
        EXPECT_EQ(print_job(api, default_block(ENV10.label), ENV10, "Office"), text) << c.op;
        EXPECT_TRUE(api.misuse.empty()) << c.op << ": " << api.misuse.front();

        // A failed OpenPrinter gives no handle, so that call is not owed a ClosePrinter.
        const std::size_t opened = api.count("OpenPrinter") - (c.op == "OpenPrinter");
        EXPECT_EQ(api.count("ClosePrinter"), opened) << c.op;
        const bool started = api.count("StartDoc") == 1 && c.op != "StartDoc";
        // AbortDoc is expected once a document has started and EndDoc has not been called. A
        // failed EndDoc, which is still counted, is also followed by one.
        EXPECT_EQ(api.count("AbortDoc"),
                  started && api.count("EndDoc") == 0 ? 1u : (c.op == "EndDoc"))
            << c.op;
        // The fonts are released only once the context is gone.
        const std::size_t fonts = api.fonts.size() - (c.op == "CreateFontIndirect");
        EXPECT_EQ(api.count("DeleteObject"), c.context_left ? 0 : fonts) << c.op;
        // Handles still open: the printer only when its close failed, and the context plus its
        // fonts when DeleteDC failed.
        EXPECT_EQ(api.open_handles(),
                  std::size_t{c.printer_handle_left} + (c.context_left ? 1 + fonts : 0))
            << c.op;
    }
}

TEST_F(PrintJobTest, AFailedCloseAfterAFailureIsTheOneTold) {
    // GetPrinter fails first, then the clean-up close fails too. The close's text replaces the
    // earlier failure.
    api.fail("GetPrinter", "GetPrinter failed.");
    api.fail("ClosePrinter", "ClosePrinter failed.");
    EXPECT_EQ(print(default_block(ENV10.label), ENV10), "ClosePrinter failed.");
    EXPECT_EQ(api.count("CreateDC"), 0u);
}

TEST_F(PrintJobTest, AFailedAbortDoesNotHideTheFailureItCleansUpAfter) {
    // The second TextOut fails and the AbortDoc that follows it fails too. The TextOut text is
    // still the one returned, and the context is still deleted.
    api.fail("TextOut", "The device is not ready.", 2);
    api.fail("AbortDoc", "AbortDoc failed.");
    EXPECT_EQ(print(default_block(ENV10.label), ENV10), "The device is not ready.");
    EXPECT_EQ(api.count("DeleteDC"), 1u);
}

TEST_F(PrintJobTest, PrintersThatCannotServeTheJobFailBeforeAnyContext) {
    // "Bare" has an empty device mode and "Short" one byte under MIN_BYTES. Both are refused as
    // holding no mode.
    api.add_printer("Bare").dev_mode = DevMode{};
    api.add_printer("Short").dev_mode = DevMode(std::vector<std::byte>(DevMode::MIN_BYTES - 1));
    struct Case {
        std::string name;
        std::string text;
    };
    const Case cases[] = {
        {"Bare", "The printer's settings hold no device mode."},
        {"Short", "The printer's settings hold no device mode."},
        {"Nowhere", "The printer name is invalid."},
        {"   ", "The printer name is invalid."},
        // Must not open "Office", the printer its first part names.
        {std::string("Office\0Annex", 12), "The printer name is invalid."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(print(default_block(ENV10.label), ENV10, c.name), c.text) << c.name;
        EXPECT_EQ(api.count("CreateDC"), 0u);
        expect_clean();
    }
    // No row names "Office", so any OpenPrinter with that name would mean a name had been cut
    // short.
    for (const auto& call : api.calls) {
        if (call.op == "OpenPrinter") {
            EXPECT_NE(call.args[0], "Office");
        }
    }
}

TEST_F(PrintJobTest, NumbersThatCannotBePrintedEndTheJobBeforeTheDocument) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A pointer to a Block member, so a single loop can spoil one field per row.
    struct Case {
        Number Block::*field;
        Number value;
    };
    // NaN, infinity, values too large for a pixel position, and both int64 extremes. Each must end
    // the job.
    const Case cases[] = {
        {&Block::from_x, nan},    {&Block::from_y, inf},
        {&Block::to_x, 1e300},    {&Block::to_y, -1e18},
        {&Block::from_size, nan}, {&Block::to_size, std::numeric_limits<std::int64_t>::min()},
        {&Block::to_size, 1e300}, {&Block::from_x, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        FakePrintApi fresh;
        fresh.add_printer("Office");
        Block block = default_block(ENV10.label);
        block.*c.field = c.value;
        auto failure = print_job(fresh, block, ENV10, "Office");
        ASSERT_TRUE(failure) << number_text(c.value);
        // The failure text must speak of an address.
        EXPECT_NE(failure->find("address"), std::string::npos) << *failure;
        EXPECT_EQ(fresh.count("StartDoc"), 0u);
        EXPECT_EQ(fresh.count("TextOut"), 0u);
        // The context was created and released, so these numbers are checked after CreateDC,
        // against the device values, and before StartDoc.
        EXPECT_EQ(fresh.count("DeleteDC"), 1u);
        EXPECT_EQ(fresh.open_handles(), 0u);
    }
}

TEST_F(PrintJobTest, LinesAreCutOnlyAtLineFeedsAndSizesHaveNoFloor) {
    struct Case {
        std::string text;
        Number size;
        std::vector<std::int32_t> tops;
        std::vector<std::u16string> lines;
    };
    // Lines split only at line feeds: a trailing one adds an empty line, empty text gives one
    // empty line, and \r and \t stay in the line. Size 0 stacks every line at one top, and -10
    // steps upwards by the same 104. A size of 10.99 steps exactly as 10 does.
    const Case cases[] = {
        {"a\n\nb", std::int64_t{10}, {75, 179, 283}, {u"a", u"", u"b"}},
        {"a\n", std::int64_t{10}, {75, 179}, {u"a", u""}},
        {"", std::int64_t{10}, {75}, {u""}},
        {"a\rb\tc", std::int64_t{10}, {75}, {u"a\rb\tc"}},
        {"a\nb\nc", std::int64_t{0}, {75, 75, 75}, {u"a", u"b", u"c"}},
        {"a\nb\nc", std::int64_t{-10}, {75, -29, -133}, {u"a", u"b", u"c"}},
        {"a\nb", 10.99, {75, 179}, {u"a", u"b"}},
    };
    for (const auto& c : cases) {
        FakePrintApi fresh;
        fresh.add_printer("Office");
        Block block = default_block(ENV10.label);
        block.from_text = c.text;
        block.from_size = c.size;
        ASSERT_EQ(print_job(fresh, block, ENV10, "Office"), std::nullopt);
        std::vector<std::int32_t> tops;
        std::vector<std::u16string> lines;
        // Only the return address lines, since the recipient's three texts come after them.
        for (std::size_t i = 0; i + 3 < fresh.texts.size(); ++i) {
            tops.push_back(fresh.texts[i].y);
            lines.push_back(fresh.texts[i].text);
        }
        EXPECT_EQ(tops, c.tops) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST_F(PrintJobTest, TruncatesPositionsTowardZero) {
    Block block = default_block(ENV10.label);
    // 0.57 in at 600 dpi is 342 on paper. 0.57 has no exact double, though, and the product falls
    // just below 342, so truncating toward zero gives 341 before the 100 and 75 offsets are taken
    // off.
    block.from_x = 0.57;
    block.from_y = 0.57;
    ASSERT_EQ(print(block, ENV10), std::nullopt);
    EXPECT_EQ(api.texts[0].x, 341 - 100);
    EXPECT_EQ(api.texts[0].y, 341 - 75);
}

TEST(PrintJobText, NonAsciiReachesTheSpoolerAsTheSameCharacters) {
    FakePrintApi api;
    const std::string name =
        "B\xC3\xBCro Drucker \xE2\x80\x94 2. Stock"; // "Büro Drucker — 2. Stock"
    api.add_printer(name);
    Block block = default_block(ENV10.label);
    block.from_text = "Caf\xC3\xA9\nl\xE2\x80\x99\xC3\x89glise";
    block.to_text = "Stra\xC3\x9F"
                    "e \xF0\x9D\x84\x9E 7";
    block.font = "Mus\xC3\xA9um \xF0\x9D\x84\x9E";
    // A label the catalogue does not have, to see the document name carried whole.
    const Envelope env{"Umschlag Gr\xC3\xB6\xC3\x9F"
                       "e C6 \xF0\x9D\x84\x9E",
                       6.5, 3.625, 38};
    ASSERT_EQ(print_job(api, block, env, name), std::nullopt);

    // The printer is opened by its full UTF-8 name.
    EXPECT_EQ(api.calls[0].args[0], name);
    const auto create_dc = std::find_if(api.calls.begin(), api.calls.end(),
                                        [](const FakeCall& c) { return c.op == "CreateDC"; });
    ASSERT_NE(create_dc, api.calls.end());
    EXPECT_EQ(create_dc->args[1], name); // the device
    EXPECT_EQ(api.doc_names, std::vector<std::string>{"Envelope - Umschlag Gr\xC3\xB6\xC3\x9F"
                                                      "e C6 \xF0\x9D\x84\x9E"});
    ASSERT_EQ(api.texts.size(), 3u);
    EXPECT_EQ(api.texts[0].text, u"Café");
    EXPECT_EQ(api.texts[1].text, u"l’Église");
    EXPECT_EQ(api.texts[2].text, u"Straße 𝄞 7");
    EXPECT_EQ(api.texts[2].count, 11u); // the clef is two UTF-16 units
    // The font's face name, with non-ASCII characters, reaches the fake unchanged.
    EXPECT_EQ(std::u16string(api.fonts[0].face.data()), u"Muséum 𝄞");
    EXPECT_EQ(api.open_handles(), 0u);
}

TEST(PrintJobLeaks, AThousandJobsLeaveNoHandleBehind) {
    FakePrintApi api;
    api.add_printer("Office").papers = {20};
    // The empty entry plans no failure. The rest cycle through every operation of a job, one per
    // job.
    const char* ops[] = {
        "",          "GetPrinter",         "DocumentProperties", "CreateDC", "StartDoc",
        "StartPage", "CreateFontIndirect", "SelectObject",       "TextOut",  "EndPage",
        "EndDoc",    "OpenPrinter"};
    const std::size_t n = std::size(ops);
    std::size_t failed = 0;
    for (int job = 0; job < 1000; ++job) {
        const std::string op = ops[job % n];
        api.clear_failures();
        if (!op.empty())
            api.fail(op, "failure " + std::to_string(job), static_cast<int>(api.count(op)) + 1);
        Block block = default_block(ENV10.label);
        // Every seventh job also gets an unprintable recipient position, and every thirteenth
        // names an unknown printer.
        if (job % 7 == 0)
            block.to_x = std::numeric_limits<double>::quiet_NaN();
        const bool fails =
            print_job(api, block, ENV10, job % 13 == 0 ? "Nowhere" : "Office").has_value();
        // A planned failure, an unprintable position and an unknown printer each stop the job.
        EXPECT_EQ(fails, !op.empty() || job % 7 == 0 || job % 13 == 0) << "job " << job;
        failed += fails;
    }
    // Only the 66 multiples of 12 that are multiples of neither 7 nor 13 print.
    EXPECT_EQ(failed, 934u);
    EXPECT_EQ(api.open_handles(), 0u);
    // As in the fixture, misuse.front() is only read when misuse is not empty.
    EXPECT_TRUE(api.misuse.empty()) << api.misuse.front();
}

} // namespace
} // namespace posquill
