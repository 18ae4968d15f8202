// posquill-bench-members: how long opening and saving a settings file of many members takes,
// with the members at the top level or inside a block. Not a test; run it by hand:
//   posquill-bench-members [top|block] [N ...]   (default: both places, 10^4 10^5 10^6)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "settings_file.h"

namespace fs = std::filesystem;

namespace {

// A file the program could have written, with n further members where asked.
std::string file_text(std::size_t n, bool in_block) {
    std::string members;
    members.reserve(n * 24);
    const std::string indent(in_block ? 6 : 2, ' ');
    for (std::size_t i = 0; i < n; ++i)
        members += ",\r\n" + indent + "\"member" + std::to_string(i) + "\": " + std::to_string(i);
    std::string text = "{\r\n  \"printer\": \"\",\r\n  \"envelope\": \"#10 (9.5 x 4.125)\",\r\n"
                       "  \"blocks\": {\r\n    \"#10 (9.5 x 4.125)\": {\r\n"
                       "      \"font\": \"Arial\"";
    if (in_block)
        text += members;
    text += "\r\n    }\r\n  }";
    if (!in_block)
        text += members;
    return text + "\r\n}";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool run(std::size_t n, bool in_block, const fs::path& dir) {
    const fs::path file = dir / (std::string(in_block ? "block-" : "top-") + std::to_string(n)) /
                          "settings.json";
    fs::create_directories(file.parent_path());
    const std::string text = file_text(n, in_block);
    std::ofstream(file, std::ios::binary) << text;

    auto start = std::chrono::steady_clock::now();
    const posquill::Settings s = posquill::load_settings(file);
    const double open_s = seconds_since(start);
    const std::size_t loaded = in_block ? s.blocks.front().second.extra.size() : s.extra.size();

    start = std::chrono::steady_clock::now();
    const auto error = posquill::save_settings_file(file, s);
    const double save_s = seconds_since(start);

    std::printf("%-6s %9zu %10.1f %10.3f %10.3f%s\n", in_block ? "block" : "top", n,
                static_cast<double>(text.size()) / (1024.0 * 1024.0), open_s, save_s,
                error ? "  save failed" : loaded != n ? "  members lost" : "");
    std::fflush(stdout);
    fs::remove_all(file.parent_path());
    return !error && loaded == n;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<bool> places{false, true};
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "top" || arg == "block")
            places = {arg == "block"};
        else
            counts.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    if (counts.empty())
        counts = {10'000, 100'000, 1'000'000};

    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir =
        fs::temp_directory_path() / ("posquill-bench-members-" + std::to_string(stamp));
    std::printf("%-6s %9s %10s %10s %10s\n", "where", "members", "file MB", "open s", "save s");
    bool ok = true;
    for (const bool in_block : places)
        for (const std::size_t n : counts)
            ok = run(n, in_block, dir) && ok;
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
