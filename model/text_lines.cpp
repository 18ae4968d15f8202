// Cutting a text at its line feeds.
#include "text_lines.h"

namespace posquill {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    split_lines(text, lines);
    return lines;
}

void split_lines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear(); // keeps its memory
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
}

} // namespace posquill
