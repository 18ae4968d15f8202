// The preview's description for a screen reader: each address's first line, cut at a line
// feed or a carriage return and without blanks at its ends, and both places.
#include <gtest/gtest.h>

#include <string>

#include "preview_description.h"

namespace posquill {
namespace {

TEST(PreviewDescription, SaysTheEnvelopeBothFirstLinesAndPlaces) {
    const Envelope& env = ENVELOPES[0];
    EXPECT_EQ(preview_description(default_block(env.label), env.label),
              "Envelope #10 (9.5 x 4.125). Return address \"" +
                  default_block(env.label).from_text.substr(
                      0, default_block(env.label).from_text.find('\n')) +
                  "\" at X 0.25 in, Y 0.25 in. To address \"" +
                  default_block(env.label).to_text.substr(
                      0, default_block(env.label).to_text.find('\n')) +
                  "\" at X 3.90 in, Y 1.80 in. The addresses move with their X and Y fields; "
                  "dragging one on the preview changes them.");
}

TEST(PreviewDescription, ReadsOnlyTheFirstLineWithoutItsBreakOrBlanks) {
    const struct {
        const char* text;
        const char* said;
    } rows[] = {
        {"Ann Lee\nSuite 4", "\"Ann Lee\""},
        {"Ann Lee\rSuite 4", "\"Ann Lee\""}, // a lone carriage return ends the line too
        {"Ann Lee\r\nSuite 4", "\"Ann Lee\""},
        {"\tAnn Lee  \nSuite 4", "\"Ann Lee\""},
        {"Ann\tLee", "\"Ann\tLee\""}, // a tab inside the line stays
        {"Zoë Brontë\n", "\"Zoë Brontë\""},
        {"", "empty"},
        {" \t ", "empty"},
        {"\nAnn Lee", "empty"},
        {"\rAnn Lee", "empty"},
    };
    for (const auto& row : rows) {
        Block b = default_block(ENVELOPES[0].label);
        b.from_text = row.text;
        b.to_text = row.text;
        const std::string said = row.said;
        EXPECT_EQ(preview_description(b, ENVELOPES[0].label),
                  "Envelope #10 (9.5 x 4.125). Return address " + said +
                      " at X 0.25 in, Y 0.25 in. To address " + said +
                      " at X 3.90 in, Y 1.80 in. The addresses move with their X and Y fields; "
                      "dragging one on the preview changes them.")
            << row.text;
    }
}

TEST(PreviewDescription, PlacesAsTheFieldsShowThem) {
    Block b = default_block(ENVELOPES[1].label);
    b.from_x = 0.125; // half to even, as the fields show it
    b.from_y = std::int64_t{2};
    b.to_x = -1.5;
    b.to_y = 0.375;
    const std::string text = preview_description(b, ENVELOPES[1].label);
    EXPECT_EQ(text.rfind("Envelope 6-3/4 (6.5 x 3.625). Return address ", 0), 0u) << text;
    EXPECT_NE(text.find("at X 0.12 in, Y 2.00 in. To address"), std::string::npos) << text;
    EXPECT_NE(text.find("at X -1.50 in, Y 0.38 in. The addresses"), std::string::npos) << text;
}

} // namespace
} // namespace posquill
