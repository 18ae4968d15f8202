// posquill-bench-members: how long opening and saving a settings file of many members takes,
// with the members at the top level or inside a block, under three kinds of keys: numbered
// ("member17"), random 16-byte keys, and 16-byte keys chosen so that the standard library's
// string hash (libstdc++'s, unseeded) gives them all the same low 22 bits, which piles them
// into one place of any table indexed by that hash. Not a test; run it by hand:
//   posquill-bench-members [top|block] [numbered|random|colliding] [N ...]
//   (default: both places, numbered keys, 10^4 10^5 10^6)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "settings_file.h"

namespace fs = std::filesystem;

namespace {

enum class Keys { numbered, random, colliding };

const char* name(Keys k) {
    return k == Keys::numbered ? "numbered" : k == Keys::random ? "random" : "colliding";
}

// libstdc++'s hash of 16 bytes (MurmurHash64A-like), run backwards: for a chosen first half
// and a chosen hash, the second half that gives it.
constexpr std::uint64_t MUL = 0xc6a4a7935bd1e995u;
constexpr std::uint64_t SEED = 0xc70f6907u;
constexpr int LOW_BITS = 22; // a table of 2^22 slots holds 2 * 10^6 members

constexpr std::uint64_t inverse(std::uint64_t odd) {
    std::uint64_t x = odd;
    for (int i = 0; i < 6; ++i)
        x *= 2 - odd * x;
    return x;
}
constexpr std::uint64_t MUL_INV = inverse(MUL);

constexpr std::uint64_t shift_mix(std::uint64_t v) {
    return v ^ (v >> 47); // its own inverse, since 2 * 47 > 64
}

std::uint64_t second_half(std::uint64_t first, std::uint64_t hash) {
    std::uint64_t h1 = SEED ^ (16 * MUL);
    h1 = (h1 ^ (shift_mix(first * MUL) * MUL)) * MUL;
    const std::uint64_t h2 = shift_mix(shift_mix(hash) * MUL_INV);
    const std::uint64_t data = (h2 * MUL_INV) ^ h1;
    return shift_mix(data * MUL_INV) * MUL_INV;
}

std::string bytes_of(std::uint64_t first, std::uint64_t second) {
    std::string key(16, '\0');
    for (int i = 0; i < 8; ++i) {
        key[static_cast<std::size_t>(i)] = static_cast<char>((first >> (8 * i)) & 0xFF);
        key[static_cast<std::size_t>(8 + i)] = static_cast<char>((second >> (8 * i)) & 0xFF);
    }
    return key;
}

// 16 bytes below 0x80, so each is one character of a JSON string (escaped where it must be).
std::string key_of(Keys kind, std::size_t i, std::mt19937_64& rng) {
    constexpr std::uint64_t ASCII = 0x7F7F7F7F7F7F7F7Fu;
    if (kind == Keys::numbered)
        return "member" + std::to_string(i);
    if (kind == Keys::random)
        return bytes_of(rng() & ASCII, rng() & ASCII);
    for (;;) {
        const std::uint64_t first = rng() & ASCII;
        const std::uint64_t second = second_half(first, rng() << LOW_BITS);
        if ((second & ~ASCII) == 0)
            return bytes_of(first, second);
    }
}

void put_json_string(std::string& out, std::string_view s) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += HEX[(c >> 4) & 0xF];
            out += HEX[c & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A file the program could have written, with n further members where asked.
std::string file_text(std::size_t n, bool in_block, Keys kind) {
    std::mt19937_64 rng(n * 3 + (in_block ? 1 : 0));
    std::string members;
    members.reserve(n * 48);
    const std::string indent(in_block ? 6 : 2, ' ');
    for (std::size_t i = 0; i < n; ++i) {
        members += ",\r\n" + indent;
        put_json_string(members, key_of(kind, i, rng));
        members += ": " + std::to_string(i);
    }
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

// Processor time, which a busy machine stretches less than the time on the clock.
double cpu_seconds_since(std::clock_t start) {
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

bool run(std::size_t n, bool in_block, Keys kind, const fs::path& dir) {
    const fs::path file =
        dir / (std::string(in_block ? "block-" : "top-") + name(kind) + "-" + std::to_string(n)) /
        "settings.json";
    fs::create_directories(file.parent_path());
    const std::string text = file_text(n, in_block, kind);
    std::ofstream(file, std::ios::binary) << text;

    auto start = std::chrono::steady_clock::now();
    auto cpu_start = std::clock();
    const posquill::Settings s = posquill::load_settings(file);
    const double open_s = seconds_since(start);
    const double open_cpu = cpu_seconds_since(cpu_start);
    const std::size_t loaded = in_block ? s.blocks.front().second.extra.size() : s.extra.size();

    start = std::chrono::steady_clock::now();
    cpu_start = std::clock();
    const auto error = posquill::save_settings_file(file, s);
    const double save_s = seconds_since(start);
    const double save_cpu = cpu_seconds_since(cpu_start);

    std::printf("%-6s %-10s %9zu %8.1f %8.3f %8.3f %8.3f %8.3f%s\n", in_block ? "block" : "top",
                name(kind), n, static_cast<double>(text.size()) / (1024.0 * 1024.0), open_s,
                open_cpu, save_s, save_cpu,
                error         ? "  save failed"
                : loaded != n ? "  members lost"
                              : "");
    std::fflush(stdout);
    fs::remove_all(file.parent_path());
    return !error && loaded == n;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<bool> places{false, true};
    std::vector<Keys> kinds;
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "top" || arg == "block")
            places = {arg == "block"};
        else if (arg == "numbered" || arg == "random" || arg == "colliding")
            kinds.push_back(arg == "numbered" ? Keys::numbered
                            : arg == "random" ? Keys::random
                                              : Keys::colliding);
        else
            counts.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    if (kinds.empty())
        kinds = {Keys::numbered};
    if (counts.empty())
        counts = {10'000, 100'000, 1'000'000};

    std::mt19937_64 rng(1);
    const std::string probe = key_of(Keys::colliding, 0, rng);
    const std::uint64_t low = std::hash<std::string_view>{}(probe) & ((1u << LOW_BITS) - 1);
    if (low != 0)
        std::printf("note: this standard library hashes otherwise; the colliding keys do not "
                    "collide here\n");

    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path dir =
        fs::temp_directory_path() / ("posquill-bench-members-" + std::to_string(stamp));
    std::printf("%-6s %-10s %9s %8s %8s %8s %8s %8s\n", "where", "keys", "members", "file MB",
                "open s", "cpu s", "save s", "cpu s");
    bool ok = true;
    for (const bool in_block : places)
        for (const Keys kind : kinds)
            for (const std::size_t n : counts)
                ok = run(n, in_block, kind, dir) && ok;
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
