// The nearest-item rule, with text metrics from a fake font so no display is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "preview_pick.h"

namespace posquill {
namespace {

// Every character 8 pixels wide; a line every 20 pixels.
class FakeMeasure : public LineMeasure {
  public:
    double line_spacing() const override { return 20; }
    double visible_width(std::string_view line) const override {
        ++calls;
        const auto end = line.find_last_not_of(" \t");
        return end == std::string_view::npos ? 0 : 8.0 * static_cast<double>(end + 1);
    }
    mutable int calls = 0;
};

// The #10 envelope, canvas 875 x 391, envelope (10,10)-(865,381), stamp (825,15)-(857,50).
struct PickFixture : ::testing::Test {
    Block block = default_block(ENVELOPES[0].label);
    FakeMeasure from_m, to_m;

    ItemId pick(double x, double y) {
        update_picture(pic, block, ENVELOPES[0]);
        return nearest_item(pic, split_lines(pic.from.text), from_m, split_lines(pic.to.text), to_m,
                            x, y);
    }
    Picture pic;
};

TEST_F(PickFixture, PressPoints) {
    // From at (32.5, 32.5): "Your Name" 72 wide, "123 Main St" 88, "Fernhollow, ST 00000" 160;
    // line boxes at y 32.5-52.5, 52.5-72.5, 72.5-92.5, one line spacing high each.
    // To at (361, 172): "Recipient Name" 112 wide.
    struct Case {
        double x, y;
        ItemId want;
        const char* what;
    };
    const Case cases[] = {
        {40, 40, ItemId::from, "on the first From line"},
        {100, 60, ItemId::from, "on the second, longer line"},
        {110, 40, ItemId::envelope, "right of the first line's last character"},
        {40, 50, ItemId::from, "below a line's glyphs, above the next line"},
        {40, 52.5, ItemId::from, "where two lines' boxes meet"},
        {40, 92, ItemId::from, "at the foot of the last line's box"},
        {40, 93, ItemId::envelope, "below the last line's box"},
        {370, 180, ItemId::to, "on the To address"},
        {825, 30, ItemId::stamp, "on the stamp box's left side"},
        {840, 15, ItemId::stamp, "on the stamp box's top"},
        {840, 30, ItemId::envelope, "inside the stamp box"},
        {400, 300, ItemId::envelope, "on the envelope away from both"},
        {5, 200, ItemId::envelope, "in the margin"},
        {870, 30, ItemId::envelope, "in the margin beside the stamp box"},
        {865, 381, ItemId::envelope, "on the envelope's corner"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick(c.x, c.y), c.want) << c.what;
}

TEST_F(PickFixture, OverlapPicksTheTopmostTo) {
    block.to_x = block.from_x;
    block.to_y = block.from_y;
    EXPECT_EQ(pick(40, 40), ItemId::to);
}

TEST_F(PickFixture, EmptyMiddleLineCoversNothing) {
    block.from_text = "Line one\n\nLine three"; // middle line's box would be 52.5-72.5
    EXPECT_EQ(pick(40, 60), ItemId::envelope);
    EXPECT_EQ(pick(40, 80), ItemId::from);
}

TEST_F(PickFixture, EmptyOrBlankTextCannotBePicked) {
    for (const char* text : {"", "   ", "\n\n", " \t\n  "}) {
        block.from_text = text;
        EXPECT_EQ(pick(33, 40), ItemId::envelope) << '"' << text << '"';
    }
}

TEST_F(PickFixture, OutsideTheEnvelopeTheNearerItemWins) {
    block.from_x = -0.5;                       // anchor x -35, first line -35..37
    block.from_y = 2.0;                        // first line 190..206
    EXPECT_EQ(pick(3, 195), ItemId::from);     // on the line, 6 from the envelope
    block.from_x = -1.0;                       // line -80..-8
    EXPECT_EQ(pick(3, 195), ItemId::envelope); // 11 from the line, 6 from the envelope
    EXPECT_EQ(pick(0, 195), ItemId::from);     // 8 against 9
    block.from_x = -0.95;                      // line -75.5..-3.5
    EXPECT_EQ(pick(2, 195), ItemId::from);     // 5.5 against 7
}

// The envelope's 2-pixel outline is centred on its edge at x 10, so it covers x 9 to 11.
TEST_F(PickFixture, TheOutlineCountsAsTheEnvelope) {
    block.from_text = "abc";                   // 24 wide
    block.from_y = 1.0;                        // line 100..120
    block.from_x = -25.5 / 90;                 // anchor at -15.5: the line ends at x 8.5
    EXPECT_EQ(pick(9, 110), ItemId::envelope); // on the outline, half a pixel off the line
    EXPECT_EQ(pick(8.5, 110), ItemId::from);   // on the line's end, half off the outline
    EXPECT_EQ(pick(8, 110), ItemId::from);
}

TEST_F(PickFixture, ManyLinesCostOnlyTheNearOnes) {
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "line " + std::to_string(i) + '\n';
    block.to_text = text;
    block.to_x = 0.0;
    block.to_y = 0.0; // lines every 20 pixels from y = 10
    EXPECT_EQ(pick(20, 10 + 20 * 10 + 5), ItemId::to);
    EXPECT_LT(to_m.calls, 10);
    to_m.calls = 0;
    EXPECT_EQ(pick(700, 300), ItemId::envelope);
    EXPECT_LT(to_m.calls, 10);
}

TEST_F(PickFixture, NonFiniteOrHugePlacesAreNeverPicked) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double places[][2] = {{std::nan(""), 0.25}, {0.25, std::nan("")}, {inf, 0.25},
                                {-inf, -inf},         {1e300, 1e300},       {-1e300, 0.25}};
    for (auto [x, y] : places) {
        block.from_x = x;
        block.from_y = y;
        block.to_x = x;
        block.to_y = y;
        EXPECT_EQ(pick(40, 40), ItemId::envelope) << x << ", " << y;
        EXPECT_EQ(pick(0, 0), ItemId::envelope) << x << ", " << y;
    }
    EXPECT_EQ(pick(std::nan(""), 40), ItemId::none);
}

} // namespace
} // namespace posquill
