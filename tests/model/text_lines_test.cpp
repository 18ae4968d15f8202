// Cutting an address text into lines, as the preview and the print job both do.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text_lines.h"

namespace posquill {
namespace {

TEST(SplitLines, OnlyLineFeedsCutAndEmptyPiecesStay) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    const Case cases[] = {
        {"", {""}},
        {"one", {"one"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n\nb\n", {"a", "", "b", ""}},
        {"a\n", {"a", ""}},
        {"\n", {"", ""}},
        {"a\rb\tc\x0b", {"a\rb\tc\x0b"}},
        {"x\r\ny", {"x\r", "y"}},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         {"a\xe2\x80\xa8"
          "b\xe2\x80\xa9"
          "c"}},
        {"a\xe2\nb", {"a\xe2", "b"}}, // a cut-off UTF-8 sequence stays with its line
    };
    std::vector<std::string_view> reused{"old", "lines", "from", "before"};
    for (const auto& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
        split_lines(c.text, reused);
        EXPECT_EQ(reused, c.lines) << c.text;
    }
}

} // namespace
} // namespace posquill
