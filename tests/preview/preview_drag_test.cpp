// The drag record and the arithmetic of a drag: press, whole-pixel moves, the release.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "preview_drag.h"
#include "preview_geometry.h"

namespace posquill {
namespace {

// The From anchor starts at 10 + 0.25 * 90 = 32.5 pixels. The path's moves add up to 100 right and
// 50 down, so the anchor ends at 132.5, 82.5. The release turns that into (132.5 - 10) / 90 =
// 1.361 and (82.5 - 10) / 90 = 0.806 inches.
TEST(Drag, MovesByWholePixelsAndDropsTheFromAddressAtTwoDecimalInches) {
    Drag drag;
    double ax = 32.5, ay = 32.5; // the From anchor of the factory block
    drag_press(drag, FieldSide::from, 40, 40);
    EXPECT_EQ(drag.side, FieldSide::from);

    const int path[][2] = {{41, 40}, {90, 62}, {60, 70}, {140, 90}};
    for (auto [x, y] : path) {
        // Each move gives the offset from the last point seen and stores the new point, so the
        // offsets sum to the whole drag however it is split.
        const auto off = drag_move(drag, x, y);
        ASSERT_TRUE(off);
        ax += off->dx;
        ay += off->dy;
        EXPECT_EQ(drag.x, x);
        EXPECT_EQ(drag.y, y);
    }
    EXPECT_EQ(ax, 132.5); // keeps its half pixel
    EXPECT_EQ(ay, 82.5);

    const auto drop = drag_release(drag, ax, ay);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->side, FieldSide::from);
    EXPECT_EQ(drop->x_text, "1.36");
    EXPECT_EQ(drop->y_text, "0.81");
    EXPECT_EQ(drag.side, FieldSide::none);
    EXPECT_EQ(drag.x, 140); // a release leaves the point alone
}

TEST(Drag, PressOnAnythingButAnAddressStartsNoDrag) {
    Drag drag;
    drag_press(drag, FieldSide::none, 400, 300); // the envelope or the stamp box
    EXPECT_EQ(drag.side, FieldSide::none);
    EXPECT_EQ(drag.x, 400);
    EXPECT_EQ(drag.y, 300);
    // With no side held, a move reports nothing and leaves the stored point alone, and a release
    // gives no drop.
    EXPECT_FALSE(drag_move(drag, 500, 500));
    EXPECT_EQ(drag.x, 400);
    EXPECT_FALSE(drag_release(drag, 132.5, 82.5));

    drag_press(drag, FieldSide::to, 1, 2); // a press always starts over
    drag_press(drag, FieldSide::none, 3, 4);
    EXPECT_EQ(drag.side, FieldSide::none);
}

TEST(Drag, ReleaseWithoutMovementWritesThePlaceBack) {
    const struct {
        double inches; // the block's position, drawn at 10 + inches * 90
        const char* text;
    } cases[] = {
        {1.234, "1.23"}, {0.125, "0.12"}, {0.375, "0.38"},  {0.25, "0.25"},
        {3.9, "3.90"},   {0.0, "0.00"},   {-0.001, "0.00"}, {-2.5, "0.00"},
        {11.0, "11.00"}, {1e-9, "0.00"},  {5e-324, "0.00"},
    };
    for (const auto& c : cases) {
        Drag drag;
        drag_press(drag, FieldSide::to, 0, 0);
        // Building the anchor the way the preview draws it lets the release undo it. For example,
        // 0.125 gives 21.25, which comes back to 0.125 exactly and rounds half to even to 0.12,
        // while 0.375 goes up to 0.38. Every negative place, however small, becomes 0.00.
        const double anchor = MARGIN + c.inches * SCALE;
        const auto drop = drag_release(drag, anchor, anchor);
        ASSERT_TRUE(drop);
        EXPECT_EQ(drop->side, FieldSide::to);
        EXPECT_EQ(drop->x_text, c.text) << c.inches;
        EXPECT_EQ(drop->y_text, c.text) << c.inches;
    }
}

TEST(Drag, PastTheCanvasEdge) {
    Drag drag;
    double ax = 32.5, ay = 32.5;
    drag_press(drag, FieldSide::from, 40, 40);
    // The move here is -340 and +1960, so the anchor lands at -307.5, 1992.5; the negative X is
    // held at zero but Y is not capped.
    auto off = drag_move(drag, -300, 2000); // left of and far below the canvas
    ax += off->dx;
    ay += off->dy;
    const auto drop = drag_release(drag, ax, ay);
    EXPECT_EQ(drop->x_text, "0.00");
    EXPECT_EQ(drop->y_text, "22.03"); // (1992.5 - 10) / 90 = 22.0277..., no upper limit
}

TEST(Drag, ExtremePointsAndAnchorsStayDefined) {
    Drag drag;
    drag_press(drag, FieldSide::to, INT_MIN, INT_MAX);
    const auto off = drag_move(drag, INT_MAX, INT_MIN);
    // The spread from INT_MIN to INT_MAX is 2^32 - 1, which fits in no int, so the offset comes
    // back as an exact double without wrapping.
    EXPECT_EQ(off->dx, 4294967295.0);
    EXPECT_EQ(off->dy, -4294967295.0);

    constexpr double inf = std::numeric_limits<double>::infinity();
    // NaN on X reads as 0.00, the same as a negative place.
    EXPECT_EQ(drag_release(drag, std::nan(""), -inf)->x_text, "0.00");
    drag_press(drag, FieldSide::to, 0, 0);
    const auto huge = drag_release(drag, 1e300, std::numeric_limits<double>::max());
    EXPECT_GT(huge->x_text.size(), 290u); // all digits, no exponent
    EXPECT_EQ(huge->x_text.substr(0, 4), "1111");
    EXPECT_EQ(huge->y_text.substr(huge->y_text.size() - 3), ".00");
}

} // namespace
} // namespace posquill
