// Reading, merging and writing the settings file.
#include "settings_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

#include "settings_file_detail.h"

namespace fs = std::filesystem;

namespace posquill {

namespace {

std::string path_text(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// A number of the file in the form the record keeps; nothing for anything else.
std::optional<Number> number_of(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned())
        return Number{v.get<std::int64_t>()};
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Number{static_cast<std::int64_t>(u)};
        return Number{static_cast<double>(u)};
    }
    if (v.is_number_float())
        return Number{v.get<double>()};
    return std::nullopt;
}

void take_text(std::string& field, const Json& v) {
    if (v.is_string())
        field = v.get<std::string>();
}

void take_number(Number& field, const Json& v) {
    if (auto n = number_of(v))
        field = *n;
}

// Merges one block of the file over a fresh factory block; a member of the wrong kind
// keeps the factory value, further members follow in file order.
Block merge_block(std::string_view label, const Json& loaded) {
    Block b = default_block(label);
    for (const auto& [key, v] : loaded.items()) {
        if (key == "from_text")
            take_text(b.from_text, v);
        else if (key == "from_size")
            take_number(b.from_size, v);
        else if (key == "from_x")
            take_number(b.from_x, v);
        else if (key == "from_y")
            take_number(b.from_y, v);
        else if (key == "to_text")
            take_text(b.to_text, v);
        else if (key == "to_size")
            take_number(b.to_size, v);
        else if (key == "to_x")
            take_number(b.to_x, v);
        else if (key == "to_y")
            take_number(b.to_y, v);
        else if (key == "font")
            take_text(b.font, v);
        else
            b.extra[key] = v;
    }
    return b;
}

Json block_to_json(const Block& b) {
    auto num = [](const Number& n) {
        return is_int(n) ? Json(std::get<std::int64_t>(n)) : Json(std::get<double>(n));
    };
    Json o = Json::object();
    o["from_text"] = b.from_text;
    o["from_size"] = num(b.from_size);
    o["from_x"] = num(b.from_x);
    o["from_y"] = num(b.from_y);
    o["to_text"] = b.to_text;
    o["to_size"] = num(b.to_size);
    o["to_x"] = num(b.to_x);
    o["to_y"] = num(b.to_y);
    o["font"] = b.font;
    for (const auto& [key, v] : b.extra.items())
        if (!o.contains(key))
            o[key] = v;
    return o;
}

std::string quoted(const std::string& text) {
    // nlohmann's escaping is the file's: short escapes, lower-case \u, surrogate pairs.
    return Json(text).dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

// Recursion is bounded: a loaded value is never nested deeper than detail::MAX_DEPTH.
void write_value(std::string& out, const Json& v, std::size_t indent) {
    switch (v.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
        const bool obj = v.is_object();
        if (v.empty()) {
            out += obj ? "{}" : "[]";
            return;
        }
        out += obj ? '{' : '[';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            out += first ? "\r\n" : ",\r\n";
            first = false;
            out.append(indent + 2, ' ');
            if (obj)
                out += quoted(key) + ": ";
            write_value(out, item, indent + 2);
        }
        out += "\r\n";
        out.append(indent, ' ');
        out += obj ? '}' : ']';
        return;
    }
    case Json::value_t::string:
        out += quoted(v.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += v.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(v.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned:
        out += std::to_string(v.get<std::uint64_t>());
        return;
    case Json::value_t::number_float: {
        // Non-finite numbers are not JSON; null reads back as the factory value.
        const double d = v.get<double>();
        out += std::isfinite(d) ? double_text(d) : "null";
        return;
    }
    default:
        out += "null";
        return;
    }
}

void write_error(std::string& error, int err, const fs::path& p) {
    error = std::generic_category().message(err) + ": " + path_text(p);
}

} // namespace

namespace detail {

namespace {

// The length of the number-like run at the start of `text` (at least 1).
std::size_t number_token_length(std::string_view text) {
    std::size_t n = 1;
    while (n < text.size()) {
        const char c = text[n];
        const bool sign_after_e =
            (c == '+' || c == '-') && (text[n - 1] == 'e' || text[n - 1] == 'E');
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || sign_after_e))
            break;
        ++n;
    }
    return n;
}

bool overflows_double(std::string_view token) {
    double value = 0;
    const auto res = std::from_chars(token.data(), token.data() + token.size(), value);
    if (res.ec != std::errc::result_out_of_range)
        return false;
    // Out of range is also reported for numbers too small for a double; those read as 0.
    // The decimal exponent of the leading digit tells the two apart.
    std::string_view t = token;
    if (!t.empty() && t.front() == '-')
        t.remove_prefix(1);
    const std::size_t e_pos = t.find_first_of("eE");
    const std::string_view mantissa = t.substr(0, e_pos);
    long long exponent = 0;
    if (e_pos != std::string_view::npos) {
        std::string_view e = t.substr(e_pos + 1);
        if (!e.empty() && e.front() == '+')
            e.remove_prefix(1);
        if (std::from_chars(e.data(), e.data() + e.size(), exponent).ec ==
            std::errc::result_out_of_range)
            exponent = e.front() == '-' ? -1'000'000'000 : 1'000'000'000;
    }
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    const long long lead = first < point ? static_cast<long long>(point - first - 1)
                                         : -static_cast<long long>(first - point);
    return lead + exponent > 0;
}

} // namespace

std::optional<std::string> prepare_json_text(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        return std::nullopt;
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > MAX_DEPTH)
                return std::nullopt;
        } else if (c == '}' || c == ']') {
            --depth;
        } else {
            // Older files may hold these bare tokens; null makes each fall back alone.
            bool replaced = false;
            for (std::string_view token : {"NaN", "Infinity", "-Infinity"}) {
                if (text.substr(i, token.size()) == token) {
                    out += "null";
                    i += token.size() - 1;
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
            if (c == '-' || (c >= '0' && c <= '9')) {
                const std::size_t len = number_token_length(text.substr(i));
                const std::string_view token = text.substr(i, len);
                // A number beyond the double range would make the whole file invalid;
                // as null it falls back alone, like the bare tokens above.
                out += overflows_double(token) ? std::string_view("null") : token;
                i += len - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::optional<std::string> write_atomically(const fs::path& file, std::string_view text,
                                            std::size_t fail_after) {
    std::error_code ec;
    const fs::path dir = file.parent_path();
    fs::create_directories(dir, ec);
    if (ec)
        return ec.message() + ": " + path_text(dir);
    if (!fs::is_directory(dir, ec))
        return std::generic_category().message(ENOTDIR) + ": " + path_text(dir);

    static unsigned counter = 0;
    fs::path tmp = file;
#ifdef _WIN32
    tmp += L".tmp" + std::to_wstring(_getpid()) + L"-" + std::to_wstring(counter++);
    FILE* f = _wfopen(tmp.c_str(), L"wb");
#else
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    FILE* f = std::fopen(tmp.c_str(), "wbx");
#endif
    if (!f)
        return std::generic_category().message(errno) + ": " + path_text(tmp);

    std::string error;
    std::size_t n = text.size() < fail_after ? text.size() : fail_after;
    if (std::fwrite(text.data(), 1, n, f) != n)
        write_error(error, errno, file);
    else if (n < text.size())
        write_error(error, ENOSPC, file);
    else if (std::fflush(f) != 0)
        write_error(error, errno, file);
#ifdef _WIN32
    else if (_commit(_fileno(f)) != 0)
        write_error(error, errno, file);
#else
    else if (::fsync(fileno(f)) != 0)
        write_error(error, errno, file);
#endif
    if (std::fclose(f) != 0 && error.empty())
        write_error(error, errno, file);
    if (error.empty()) {
        fs::rename(tmp, file, ec);
        if (ec)
            error = ec.message() + ": " + path_text(file);
    }
    if (!error.empty()) {
        fs::remove(tmp, ec);
        return error;
    }
    // A save that was killed part-way leaves its temporary file; the next good save
    // clears such leftovers.
    const std::string stem = path_text(file.filename()) + ".tmp";
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (path_text(entry.path().filename()).starts_with(stem))
            fs::remove(entry.path(), ec);
    return std::nullopt;
}

} // namespace detail

fs::path home_dir() {
#ifdef _WIN32
    if (const wchar_t* p = _wgetenv(L"USERPROFILE"); p && *p)
        return fs::path(p);
    const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
    const wchar_t* rest = _wgetenv(L"HOMEPATH");
    if (drive && rest)
        return fs::path(std::wstring(drive) + rest);
    return {};
#else
    if (const char* p = std::getenv("HOME"); p && *p)
        return fs::path(p);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buf(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir)
        return fs::path(found->pw_dir);
    return {};
#endif
}

fs::path settings_dir(const fs::path& home) {
    return home / "AppData" / "Local" / "Brindlewick" / "Posquill";
}

fs::path settings_file(const fs::path& home) {
    return settings_dir(home) / "settings.json";
}

fs::path icon_path(const fs::path& home) {
    return home / "AppData" / "Local" / "Brindlewick" / "Icon" / "icon.ico";
}

Settings parse_settings(std::string_view text) {
    Settings s = DEFAULTS();
    auto prepared = detail::prepare_json_text(text);
    if (!prepared)
        return s;
    Json loaded = Json::parse(*prepared, nullptr, /*allow_exceptions=*/false);
    if (!loaded.is_object())
        return s;

    const Json* loaded_blocks = nullptr;
    for (const auto& [key, v] : loaded.items()) {
        if (key == "printer")
            s.printer = v.is_string() ? v.get<std::string>() : "";
        else if (key == "envelope")
            s.envelope = v.is_string() && find_envelope(v.get_ref<const std::string&>())
                             ? v.get<std::string>()
                             : std::string(ENVELOPES[0].label);
        else if (key == "blocks")
            loaded_blocks = v.is_object() ? &v : nullptr;
        else
            s.extra[key] = v;
    }
    if (loaded_blocks) {
        for (auto& [label, b] : s.blocks) {
            auto it = loaded_blocks->find(label);
            if (it != loaded_blocks->end() && it->is_object())
                b = merge_block(label, *it);
        }
    }
    return s;
}

Settings load_settings(const fs::path& file) {
#ifdef _WIN32
    FILE* f = _wfopen(file.c_str(), L"rb");
#else
    FILE* f = std::fopen(file.c_str(), "rb");
#endif
    if (!f)
        return DEFAULTS();
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return DEFAULTS();
    return parse_settings(text);
}

std::string settings_to_text(const Settings& s) {
    Json o = Json::object();
    o["printer"] = s.printer;
    o["envelope"] = s.envelope;
    Json blocks = Json::object();
    for (const auto& [label, b] : s.blocks)
        blocks[label] = block_to_json(b);
    o["blocks"] = std::move(blocks);
    for (const auto& [key, v] : s.extra.items())
        if (!o.contains(key))
            o[key] = v;
    std::string out;
    write_value(out, o, 0);
    return out;
}

std::optional<std::string> save_settings_file(const fs::path& file, const Settings& s) {
    return detail::write_atomically(file, settings_to_text(s));
}

} // namespace posquill
