// The catalogue, the factory values and the record's blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "settings.h"

using namespace posquill;

// The catalogue holds exactly two envelopes, and the blocks in the record follow its order:
// ENVELOPES[0] is the #10 and ENVELOPES[1] is the 6-3/4.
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
    // Labels are matched exactly, so a capital X finds nothing and gives nullptr instead of a near
    // match.
    EXPECT_EQ(find_envelope("#10 (9.5 X 4.125)"), nullptr);
    EXPECT_EQ(FONTS.front(), "Arial");
    EXPECT_EQ(FONTS.back(), "Lucida Console");
}

TEST(Settings, BlockIsFoundByItsExactLabelAndEditsLandInTheRecord) {
    Settings s = DEFAULTS();
    const std::string ten(ENVELOPES[0].label);
    const std::string small(ENVELOPES[1].label);
    ASSERT_NE(s.block(small), nullptr);
    // block() points into s.blocks, so this write lands in the record, and the other block keeps
    // its factory to_x of 3.9.
    s.block(small)->to_x = 9.0;
    EXPECT_EQ(s.blocks[1].second.to_x, Number{9.0});
    EXPECT_EQ(s.blocks[0].second.to_x, Number{3.9});
    const Settings& read_only = s;
    EXPECT_EQ(read_only.block(ten), &read_only.blocks[0].second);
    EXPECT_EQ(read_only.block(small), &read_only.blocks[1].second);
    // Each near miss differs from a label only by case, a trailing blank or being cut short, and
    // both the mutable and the const overload must refuse it.
    for (const char* near_miss : {"", "A4", "#10 (9.5 X 4.125)", "#10 (9.5 x 4.125) ", "#10"}) {
        EXPECT_EQ(s.block(near_miss), nullptr) << near_miss;
        EXPECT_EQ(read_only.block(near_miss), nullptr) << near_miss;
    }
}

TEST(EnsureCatalogueBlocks, AddsOnlyMissingLabels) {
    Settings s = DEFAULTS();
    const Settings untouched = s;
    // The factory record already has every label, so nothing changes; on an empty list every
    // default block comes back.
    ensure_catalogue_blocks(s);
    EXPECT_EQ(s, untouched);
    s.blocks.clear();
    ensure_catalogue_blocks(s);
    EXPECT_EQ(s.blocks, all_default_blocks());
}
