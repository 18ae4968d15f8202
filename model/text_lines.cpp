// Cutting a text at its line feeds.
#include "text_lines.h"

#include <algorithm>

namespace posquill {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    split_lines(text, lines);
    return lines;
}

void split_lines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    const auto count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    // Room to grow, so the next few added lines do not move a huge list.
    if (lines.capacity() < count)
        lines.reserve(count + count / 8);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
}

} // namespace posquill
