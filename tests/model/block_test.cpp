// The catalogue and the factory values.
#include <gtest/gtest.h>

#include <cmath>

#include "block.h"

using namespace posquill;

TEST(Catalogue, LabelsSizesAndCodesInOrder) {
    ASSERT_EQ(ENVELOPES.size(), 2u);
    EXPECT_EQ(ENVELOPES[0].label, "#10 (9.5 x 4.125)");
    EXPECT_EQ(ENVELOPES[0].w_in, 9.5);
    EXPECT_EQ(ENVELOPES[0].h_in, 4.125);
    EXPECT_EQ(ENVELOPES[0].paper_code, 20);
    EXPECT_EQ(ENVELOPES[1].label, "6-3/4 (6.5 x 3.625)");
    EXPECT_EQ(ENVELOPES[1].w_in, 6.5);
    EXPECT_EQ(ENVELOPES[1].h_in, 3.625);
    EXPECT_EQ(ENVELOPES[1].paper_code, 38);
    EXPECT_EQ(find_envelope("6-3/4 (6.5 x 3.625)"), &ENVELOPES[1]);
    EXPECT_EQ(find_envelope("#10 (9.5 X 4.125)"), nullptr);
    EXPECT_EQ(FONTS.front(), "Arial");
    EXPECT_EQ(FONTS.back(), "Lucida Console");
}

TEST(Defaults, FactoryRecordAndBlocks) {
    Settings s = DEFAULTS();
    EXPECT_EQ(s.printer, "");
    EXPECT_EQ(s.envelope, "#10 (9.5 x 4.125)");
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_EQ(s.blocks[0].first, ENVELOPES[0].label);
    EXPECT_EQ(s.blocks[1].first, ENVELOPES[1].label);

    const Block& b10 = s.blocks[0].second;
    EXPECT_EQ(b10.from_text, "Your Name\n123 Main St\nFernhollow, ST 00000");
    EXPECT_EQ(b10.to_text, "Recipient Name\n456 Elm Street\nAnytown, ST 00000");
    EXPECT_EQ(b10.from_size, Number{std::int64_t{10}});
    EXPECT_EQ(b10.from_x, Number{0.25});
    EXPECT_EQ(b10.to_size, Number{std::int64_t{12}});
    EXPECT_EQ(b10.to_x, Number{3.9});
    EXPECT_EQ(b10.to_y, Number{1.8});
    EXPECT_EQ(b10.font, "Arial");

    const Block& b634 = s.blocks[1].second;
    EXPECT_EQ(b634.from_size, Number{std::int64_t{9}});
    EXPECT_EQ(b634.from_y, Number{0.2});
    EXPECT_EQ(b634.to_size, Number{std::int64_t{11}});
    EXPECT_EQ(b634.to_x, Number{2.4});
    EXPECT_EQ(b634.to_y, Number{1.5});
}

TEST(Defaults, EditingTheRecordNeverReachesTheFactoryValues) {
    Settings s = DEFAULTS();
    s.block(ENVELOPES[0].label)->from_text = "changed";
    s.block(ENVELOPES[1].label)->to_x = 9.0;
    EXPECT_EQ(DEFAULTS().blocks[0].second.from_text, default_block(ENVELOPES[0].label).from_text);
    EXPECT_EQ(DEFAULT_BLOCK()[1].second.to_x, Number{2.4});
    EXPECT_EQ(s.block("A4"), nullptr);
}
