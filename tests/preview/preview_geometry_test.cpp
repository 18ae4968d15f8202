// The preview's picture: canvas size, the four items' places, looks and font sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include "number_text.h"
#include "preview_geometry.h"

namespace posquill {
namespace {

// The picture a fresh canvas draws.
Picture picture_of(const Block& block, const Envelope& env) {
    // Updating an empty Picture is how a fresh canvas draws, so tests can compare against a
    // picture with nothing left over from an earlier one.
    Picture pic;
    update_picture(pic, block, env);
    return pic;
}

// One expected row per envelope: its index into ENVELOPES, the canvas size, the envelope's far
// corner, the stamp box's left and right edges, and each address's anchor and em in pixels.
struct FactoryPicture {
    int env;
    int canvas_w, canvas_h;
    double env_x1, env_y1;
    double stamp_x0, stamp_x1;
    double from_x, from_y;
    double from_em;
    double to_x, to_y;
    double to_em;
};

class FactoryPictures : public ::testing::TestWithParam<FactoryPicture> {};

TEST_P(FactoryPictures, CanvasEnvelopeStampAndAddressesInPlace) {
    const FactoryPicture& w = GetParam();
    const Envelope& env = ENVELOPES[static_cast<std::size_t>(w.env)];
    const Picture pic = picture_of(default_block(env.label), env);

    EXPECT_EQ(pic.width, w.canvas_w);
    EXPECT_EQ(pic.height, w.canvas_h);

    EXPECT_EQ(pic.envelope.x0, 10);
    EXPECT_EQ(pic.envelope.y0, 10);
    EXPECT_EQ(pic.envelope.x1, w.env_x1);
    EXPECT_EQ(pic.envelope.y1, w.env_y1);
    EXPECT_EQ(pic.envelope.fill, "#f5f2e8");
    EXPECT_EQ(pic.envelope.outline, "#555555");
    EXPECT_EQ(pic.envelope.outline_width, 2);
    EXPECT_EQ(pic.envelope.dash_on, 0);

    EXPECT_EQ(pic.stamp.x0, w.stamp_x0);
    EXPECT_EQ(pic.stamp.y0, 15);
    EXPECT_EQ(pic.stamp.x1, w.stamp_x1);
    EXPECT_EQ(pic.stamp.y1, 50);
    EXPECT_TRUE(pic.stamp.fill.empty());
    EXPECT_EQ(pic.stamp.outline, "#b0a890");
    EXPECT_EQ(pic.stamp.outline_width, 1);
    EXPECT_EQ(pic.stamp.dash_on, 3);
    EXPECT_EQ(pic.stamp.dash_off, 2);

    EXPECT_DOUBLE_EQ(pic.from.x, w.from_x);
    EXPECT_DOUBLE_EQ(pic.from.y, w.from_y);
    EXPECT_EQ(pic.from.em, w.from_em);
    EXPECT_EQ(pic.from.side, FieldSide::from);
    EXPECT_EQ(pic.from.colour, "#1a1a1a");
    EXPECT_EQ(pic.from.family, "Arial");
    EXPECT_EQ(pic.from.text, default_block(env.label).from_text);

    EXPECT_DOUBLE_EQ(pic.to.x, w.to_x);
    EXPECT_DOUBLE_EQ(pic.to.y, w.to_y);
    EXPECT_EQ(pic.to.em, w.to_em);
    EXPECT_EQ(pic.to.side, FieldSide::to);
    EXPECT_EQ(pic.to.colour, "#1a1a1a");
}

INSTANTIATE_TEST_SUITE_P(BothEnvelopes, FactoryPictures,
                         ::testing::Values(FactoryPicture{0, 875, 391, 865, 381, 825, 857, 32.5,
                                                          32.5, 12.5, 361, 172, 15},
                                           FactoryPicture{1, 605, 346, 595, 336, 555, 587, 28, 28,
                                                          11.25, 226, 145, 13.75}),
                         [](const ::testing::TestParamInfo<FactoryPicture>& info) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // the labels are spelled without their marks.
                             return info.param.env == 0 ? std::string("Envelope10")
                                                        : std::string("Envelope6_3_4");
                         });

// An em is size / 72 inch at 90 pixels to the inch, not cut to whole pixels; below 6
// pixels (4 points or less) it is drawn at 6. The size's whole part counts, as in the print.
TEST(PreviewEm, PointSizesAsLengthsOnTheEnvelope) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<Number, double> table[] = {
        {std::int64_t{-100}, 6},
        {std::int64_t{0}, 6},
        {std::int64_t{4}, 6},
        {std::int64_t{5}, 6.25},
        {std::int64_t{6}, 7.5},
        {std::int64_t{9}, 11.25},
        {std::int64_t{10}, 12.5},
        {std::int64_t{11}, 13.75},
        {std::int64_t{72}, 90},
        {10.9, 12.5},
        {4.9, 6},
        {std::nan(""), 6},
        {-inf, 6},
        {inf, inf},
        {std::int64_t{2'000'000'000}, 2.5e9},
    };
    // The em is the point size times 1.25: 5 points give 6.25, just over the 6-pixel floor, and
    // 10.9 counts as 10, giving 12.5. NaN and negative infinity fall to the floor, while positive
    // infinity passes through.
    for (const auto& [size, em] : table)
        EXPECT_EQ(preview_em(size), em) << number_text(size);
}

TEST(PreviewPicture, AnchorsAreNotCutToWholePixels) {
    Block b = default_block(ENVELOPES[0].label);
    b.from_x = 0.0;
    b.from_y = std::int64_t{0};
    b.to_x = 0.01;
    b.to_y = -1.0;
    const Picture pic = picture_of(b, ENVELOPES[0]);
    // A place of 0.01 inch lands at 10.9 and -1 inch at -80, so fractions are kept and an anchor
    // may lie outside the envelope.
    EXPECT_EQ(pic.from.x, 10);
    EXPECT_EQ(pic.from.y, 10);
    EXPECT_DOUBLE_EQ(pic.to.x, 10.9);
    EXPECT_EQ(pic.to.y, -80);
}

TEST(PreviewPicture, ExtremeValuesGiveADrawablePicture) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    Block b = default_block(ENVELOPES[0].label);
    b.from_size = std::int64_t{2'000'000'000};
    b.to_size = std::numeric_limits<std::int64_t>::min();
    b.from_x = 1e300;
    b.from_y = -1e300;
    b.to_x = std::nan("");
    b.to_y = inf;
    b.font = "";
    const Picture pic = picture_of(b, ENVELOPES[0]);

    // The picture caps the size at 1000 points, even though preview_em alone gives 2.5e9 for this
    // size; the most negative int64 size falls to the 6-pixel floor.
    EXPECT_EQ(pic.from.em, 1250); // drawn at 1000 points
    EXPECT_EQ(pic.to.em, 6);
    EXPECT_EQ(pic.from.x, 10 + 1e300 * 90);
    EXPECT_TRUE(std::isnan(pic.to.x));
    EXPECT_EQ(pic.width, 875); // the envelope itself never depends on the block

    // 5e-324 times 90 is far below half a unit at 10, so the sum rounds back to exactly 10.
    b.from_x = 5e-324; // the smallest double: the anchor is the envelope's corner
    EXPECT_EQ(picture_of(b, ENVELOPES[0]).from.x, 10);
}

// A picture made over another keeps nothing of it: each item as a fresh picture has it.
TEST(Picture, RemadeOverAnotherIsTheFreshOne) {
    Block a = default_block(ENVELOPES[0].label);
    a.from_text = std::string(5000, 'x') + "\nlong";
    a.from_size = std::int64_t{72};
    a.to_x = -3.0;
    a.font = "Courier New";
    Block b = default_block(ENVELOPES[1].label);
    b.to_text = "";
    // Each pair draws one block on the first envelope and then the other block on its own
    // envelope, so the envelope, the texts, a size, a place and the font all differ between the
    // two.
    for (const auto& [first, then, env] :
         {std::tuple{a, b, &ENVELOPES[1]}, std::tuple{b, a, &ENVELOPES[0]}}) {
        Picture pic = picture_of(first, ENVELOPES[0]);
        update_picture(pic, then, *env);
        EXPECT_EQ(pic, picture_of(then, *env));
        EXPECT_NE(pic, picture_of(first, ENVELOPES[0]));
    }
}

} // namespace
} // namespace posquill
