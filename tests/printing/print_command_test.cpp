// The print command the button and posquill-print share: its order and its words.
#include <gtest/gtest.h>

#include <stdexcept>

#include "envelope_page.h"
#include "print_command.h"

namespace posquill {
namespace {

// A PrintSystem that records the printer each print call names and then either throws or returns
// answer. A test can then see whether print_shown reached the system at all, and how it words each
// outcome.
struct RecordingSystem : PrintSystem {
    // What print returns: nullopt for a job that went, otherwise the failure text. The "failed"
    // row shows that print_shown puts "Print failed:" and a line feed before that text.
    std::optional<std::string> answer;
    // When set, print throws a runtime_error. The "threw" row expects its message after "Print
    // failed:\n", as with a returned failure.
    bool throws = false;
    std::vector<std::string> printed_on;

    std::vector<std::string> get_printers() override { return {"Office"}; }
    std::optional<std::string> print(const Block&, const Envelope&,
                                     const std::string& printer) override {
        // Recorded before the throw, so a print that throws still counts as one call in
        // printed_on.
        printed_on.push_back(printer);
        if (throws)
            throw std::runtime_error("bad_alloc, say");
        return answer;
    }
};

// With no system, print_shown answers with the caller's own unavailability text, unsent. It never
// runs the gathering function, as gathered staying 0 shows.
TEST(PrintShown, WithoutASystemItAnswersTheUnavailabilityAndGathersNothing) {
    int gathered = 0;
    const PrintReply reply = print_shown(nullptr, "Printing is not available.", [&] {
        ++gathered;
        return ShownEnvelope{};
    });
    EXPECT_FALSE(reply.sent);
    EXPECT_EQ(reply.text, "Printing is not available.");
    EXPECT_EQ(gathered, 0);
}

TEST(PrintShown, EachOutcomeInTheButtonsWords) {
    const Block block = default_block(ENVELOPES[0].label);
    // One row per outcome. prints is how many times the system's print must run, and it is 0 where
    // print_shown refuses before reaching the system.
    const struct {
        const char* what;
        const Envelope* env;
        std::string printer;
        std::optional<std::string> answer;
        bool throws;
        bool sent;
        std::string text;
        std::size_t prints;
    } cases[] = {
        {"sent", &ENVELOPES[0], "Office", std::nullopt, false, true, "Sent to printer: Office", 1},
        {"failed", &ENVELOPES[1], "Office", "Destination \"Office\" is not accepting jobs.", false,
         false, "Print failed:\nDestination \"Office\" is not accepting jobs.", 1},
        {"threw", &ENVELOPES[0], "Office", std::nullopt, true, false,
         "Print failed:\nbad_alloc, say", 1},
        {"no printer", &ENVELOPES[0], "", std::nullopt, false, false, "No printer selected.", 0},
        {"blank printer goes on", &ENVELOPES[0], " ", std::nullopt, false, true,
         "Sent to printer:  ", 1},
        {"no envelope", nullptr, "Office", std::nullopt, false, false,
         "The settings name no known envelope.", 0},
    };
    // Only an empty printer name and a null envelope stop before print. A name of one space is not
    // taken as empty and goes through, which gives the two spaces in that row's text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh system per row, so printed_on counts only that row's calls.
        RecordingSystem system;
        system.answer = c.answer;
        system.throws = c.throws;
        // The unavailability text never reaches the reply here, because the system is not null.
        const PrintReply reply = print_shown(&system, "unused", [&] {
            return ShownEnvelope{&block, c.env, c.printer};
        });
        EXPECT_EQ(reply.sent, c.sent);
        EXPECT_EQ(reply.text, c.text);
        EXPECT_EQ(system.printed_on.size(), c.prints);
    }
}

// The page a document-taking system prints: the Windows job's numbers from the paper's edge.
TEST(EnvelopePage, TheWorkedExampleAt600DpiWithoutOffsets) {
    // The expected page of 684 by 297 points is the envelope's 9.5 by 4.125 inches at 72 points an
    // inch. The pixel positions are counted from the paper's edge, with no printable offset taken
    // off.
    const Envelope& env = ENVELOPES[0];
    const auto page = envelope_page(default_block(env.label), env, 600, 600);
    ASSERT_TRUE(page);
    EXPECT_DOUBLE_EQ(page->width_pt, 684);
    EXPECT_DOUBLE_EQ(page->height_pt, 297);
    EXPECT_EQ(page->title, "Envelope - #10 (9.5 x 4.125)");
    EXPECT_EQ(page->doc_name, "Envelope-10");
    EXPECT_EQ(page->font, "Arial");
    EXPECT_EQ(page->from.em_px, 83);
    EXPECT_EQ(page->from.line_h, 104);
    EXPECT_EQ(page->from.x_px, 150);
    EXPECT_EQ(page->from.y_px, 150);
    EXPECT_EQ(page->to.em_px, 100);
    EXPECT_EQ(page->to.line_h, 125);
    EXPECT_EQ(page->to.x_px, 2340);
    EXPECT_EQ(page->to.y_px, 1080);
    EXPECT_EQ(page->from.lines.size(), 3u);
}

// The document's name is one word of letters, digits and single dashes, whatever the label.
TEST(EnvelopePage, DocumentNameHasNoSpaceNorSlash) {
    // Each label maps to the expected name. The "#", spaces, slashes, a parenthesised part and
    // non-ASCII bytes all give way to single dashes or nothing, and an empty result leaves just
    // "Envelope".
    const struct {
        std::string_view label;
        std::string_view name;
    } cases[] = {
        {ENVELOPES[0].label, "Envelope-10"},
        {ENVELOPES[1].label, "Envelope-6-3-4"},
        {"A2/ C (4 x 5)", "Envelope-A2-C"},
        {"--Monarch--", "Envelope-Monarch"},
        {" (9 x 4)", "Envelope"},
        {"9 x 4", "Envelope-9-x-4"},
        {"", "Envelope"},
        {"#\xc3\xa9 7", "Envelope-7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(document_name(c.label), c.name);
    }
    // The same cleaned name comes out through envelope_page, here at 300 dpi.
    EXPECT_EQ(envelope_page(default_block(ENVELOPES[1].label), ENVELOPES[1], 300, 300)->doc_name,
              "Envelope-6-3-4");
}

TEST(EnvelopePage, LinesKeptAsWrittenAndNumbersThatCannotPrintRefused) {
    const Envelope& env = ENVELOPES[1];
    Block block = default_block(env.label);
    block.from_text = "A\n\nB\n";
    // At 300 dpi, -12 points is -12 × 300 / 72 = -50 pixels; em_px reports that as 50, while
    // line_h keeps the sign.
    block.to_size = -12;
    auto page = envelope_page(block, env, 300, 300);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->from.lines, (std::vector<std::string>{"A", "", "B", ""}));
    EXPECT_EQ(page->to.em_px, 50);   // drawn at its character height
    EXPECT_EQ(page->to.line_h, -62); // the lines go upwards, as GDI's would
    // 1e300 inches at 300 dpi fits no pixel position, so envelope_page returns nothing rather than
    // a page.
    block.to_x = 1e300;
    EXPECT_FALSE(envelope_page(block, env, 300, 300));
}

} // namespace
} // namespace posquill
