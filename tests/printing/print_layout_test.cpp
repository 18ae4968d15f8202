// The job's arithmetic, the lines it draws and the face-name field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "number_text.h"
#include "print_layout.h"

namespace posquill {
namespace {

std::u16string face_text(const std::array<char16_t, FACE_NAME_UNITS>& face) {
    return std::u16string(face.data());
}

TEST(FaceNameField, TruncatesOnUnitBoundariesAndTerminates) {
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, two UTF-16 units
    struct Case {
        std::string font;
        std::u16string face;
    };
    const Case cases[] = {
        {"Arial", u"Arial"},
        {"", u""},
        {"Caf\xC3\xA9 Sans", u"Café Sans"},
        {std::string(40, 'a'), std::u16string(31, u'a')},
        {std::string(29, 'a') + clef, std::u16string(29, u'a') + u"\U0001D11E"},
        {std::string(30, 'a') + clef, std::u16string(30, u'a')}, // pair would be split
        {std::string(31, 'a') + clef, std::u16string(31, u'a')},
    };
    for (const auto& c : cases) {
        const auto face = face_name_field(c.font);
        EXPECT_EQ(face_text(face), c.face) << c.font;
        EXPECT_EQ(face.back(), u'\0');
    }
}

struct LayoutCase {
    DeviceValues dev;
    Number size;
    Number x;
    Number y;
    std::int32_t height;
    std::int32_t x_px;
    std::int32_t y_px;
    std::int32_t line_h;
};

TEST(LayoutAddress, ArithmeticTruncatesTowardZeroInTheWrittenOrder) {
    const DeviceValues dev{600, 600, 100, 75};
    // Sizes and Y follow the resolution down the page, X the one across.
    const DeviceValues wide{600, 300, 100, 75};
    const DeviceValues tall{300, 600, 100, 75};
    const LayoutCase cases[] = {
        {dev, std::int64_t{10}, 0.25, 0.25, -83, 50, 75, 104},
        {dev, std::int64_t{12}, 3.9, 1.8, -100, 2240, 1005, 125},
        {dev, 10.9, 0.57, 0.57, -83, 241, 266, 104}, // pt is 10; 0.57 * 600 is 341.99999999999994
        {dev, std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, 0, -100, -75, 0},
        {dev, std::int64_t{-10}, -0.5, 1.0, 83, -400, 525, -104},
        {dev, -10.7, 1.0, 1.0, 83, 500, 525, -104},
        {wide, std::int64_t{10}, 0.25, 0.25, -41, 50, 0, 52},
        {wide, std::int64_t{12}, 3.9, 1.8, -50, 2240, 465, 62},
        {tall, std::int64_t{10}, 0.25, 0.25, -83, -25, 75, 104},
    };
    for (const auto& c : cases) {
        const std::string text = "a\nb";
        auto out = layout_address({"From", text, c.size, c.x, c.y}, "Arial", c.dev);
        ASSERT_TRUE(out) << number_text(c.size);
        EXPECT_EQ(out->font.height, c.height) << number_text(c.size);
        EXPECT_EQ(out->font.weight, 400);
        EXPECT_EQ(out->x_px, c.x_px) << number_text(c.x);
        EXPECT_EQ(out->y_px, c.y_px) << number_text(c.y);
        EXPECT_EQ(out->line_h, c.line_h) << number_text(c.size);
    }
}

// Each line converted on its own gives what converting the whole text would.
TEST(LayoutAddress, LinesAreTheTextsPiecesInUtf16) {
    const DeviceValues dev{600, 600, 0, 0};
    const std::string text = "a\xe2\n\xf0\x9f\x98\x80\r\n\n\xe2\x80\xa8"
                             "b";
    auto out = layout_address({"To", text, Number{std::int64_t{12}}, Number{1.0}, Number{1.0}},
                              "Arial", dev);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->lines,
              (std::vector<std::u16string>{u"a\uFFFD", u"\U0001F600\r", u"", u"\u2028b"}));
}

TEST(LayoutAddress, ValuesThatDoNotFitThirtyTwoBitsFailNamingTheAddress) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const DeviceValues dev{600, 600, 1000, 75};
    struct Case {
        Number size, x, y;
        std::string text;
        std::string says; // the cause the message names
    };
    const std::string size = "size of ";
    const std::string x = "X position of ";
    const std::string y = "Y position of ";
    std::string million_lines;
    for (int i = 0; i < 1'000'000; ++i)
        million_lines += "a\n";
    const Case cases[] = {
        {nan, 1.0, 1.0, "a", size},
        {inf, 1.0, 1.0, "a", size},
        {1e300, 1.0, 1.0, "a", size},
        {std::numeric_limits<std::int64_t>::max(), 1.0, 1.0, "a", size},
        {std::int64_t{240000000}, 1.0, 1.0, "a", size}, // height fits, 1.25 line height does not
        {std::int64_t{10}, nan, 1.0, "a", x},
        {std::int64_t{10}, 1.0, -inf, "a", y},
        {std::int64_t{10}, 1e300, 1.0, "a", x},
        {std::int64_t{10}, 3579140.0, 1.0, "a", x},  // 2147484000 px
        {std::int64_t{10}, -3579138.0, 1.0, "a", x}, // minus offset 1000 does not
        // The first line's top fits; the last one's lies past the limit: the text is too tall.
        {std::int64_t{10}, 1.0, 3579139.0, "a\nb\nc\nd\ne", "text of 5 lines at 10 points"},
        {std::int64_t{1000}, 1.0, 2.0, million_lines, "text of 1000001 lines at 1000 points"},
    };
    for (const auto& c : cases) {
        auto out = layout_address({"To", c.text, c.size, c.x, c.y}, "Arial", dev);
        ASSERT_FALSE(out) << number_text(c.size) << " " << number_text(c.x);
        EXPECT_NE(out.failure().text.find("To address's " + c.says), std::string::npos)
            << out.failure().text;
    }
}

// The bound is on the last line's top, not one line beyond it: an address may reach the
// very last device row, and one more line may not.
TEST(LayoutAddress, TheLastLinesTopMayLieOnTheLimit) {
    const DeviceValues dev{72, 72, 0, -35}; // 8 points: em 8, line height 10
    const Number y = 29826161.0;            // 2147483592 px, 2147483627 from the paper's edge
    auto three = layout_address({"To", "a\nb\nc", std::int64_t{8}, 1.0, y}, "Arial", dev);
    ASSERT_TRUE(three) << three.failure().text;
    EXPECT_EQ(three->line_h, 10);
    EXPECT_EQ(std::int64_t{three->y_px} + 2 * three->line_h,
              std::numeric_limits<std::int32_t>::max());
    EXPECT_FALSE(layout_address({"To", "a\nb\nc\nd", std::int64_t{8}, 1.0, y}, "Arial", dev));
}

} // namespace
} // namespace posquill
