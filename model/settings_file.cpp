// Reading, merging and writing the settings file.
#include "settings_file.h"

#include <cstdlib>
#include <limits>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "atomic_write.h"
#include "block_fields.h"
#include "json_text.h"

namespace fs = std::filesystem;

namespace posquill {

namespace {

// A number of the file in the form the record keeps; nothing for anything else.
std::optional<Number> number_of(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned())
        return Number{v.get<std::int64_t>()};
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Number{static_cast<std::int64_t>(u)};
        return Number{BigInteger{std::to_string(u)}};
    }
    if (v.is_number_float())
        return Number{v.get<double>()};
    if (const auto* digits = detail::big_integer_digits(v))
        return Number{BigInteger{std::string(digits->begin(), digits->end())}};
    return std::nullopt;
}

// Merges one block of the file over a fresh factory block; a member of the wrong kind
// keeps the factory value, further members follow in file order. The file's keys are
// unique, so further members are appended without a search.
Block merge_block(std::string_view label, Json& loaded) {
    Block b = default_block(label);
    for (auto& [key, v] : loaded.items()) {
        const std::size_t i = field_index(key);
        if (i == BLOCK_FIELDS.size()) {
            detail::append_member(b.extra, key, std::move(v));
        } else if (const BlockField& f = BLOCK_FIELDS[i]; is_number_field(f)) {
            if (auto n = number_of(v))
                b.*f.number = *n;
        } else if (v.is_string()) {
            b.*f.text = v.get<std::string>();
        }
    }
    return b;
}

Json number_json(const Number& n) {
    if (const auto* i = std::get_if<std::int64_t>(&n))
        return Json(*i);
    if (const auto* d = std::get_if<double>(&n))
        return Json(*d);
    return detail::big_integer_json(std::get<BigInteger>(n).digits);
}

// A further member under a field's own name never comes from a file; the field wins.
Json block_to_json(const Block& b) {
    Json o = Json::object();
    for (const BlockField& f : BLOCK_FIELDS)
        detail::append_member(o, std::string(f.key),
                              is_number_field(f) ? number_json(b.*f.number) : Json(b.*f.text));
    for (const auto& [key, v] : b.extra.items())
        if (field_index(key) == BLOCK_FIELDS.size())
            detail::append_member(o, key, v);
    return o;
}

} // namespace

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
    std::optional<Json> parsed = detail::parse_json(text);
    if (!parsed || !parsed->is_object())
        return s;
    Json& loaded = *parsed;

    // The reader keeps each key once, so further members are appended without a search.
    Json* loaded_blocks = nullptr;
    for (auto& [key, v] : loaded.items()) {
        if (key == "printer")
            s.printer = v.is_string() ? v.get<std::string>() : "";
        else if (key == "envelope")
            s.envelope = v.is_string() && find_envelope(v.get_ref<const std::string&>())
                             ? v.get<std::string>()
                             : std::string(ENVELOPES[0].label);
        else if (key == "blocks")
            loaded_blocks = v.is_object() ? &v : nullptr;
        else
            detail::append_member(s.extra, key, std::move(v));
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
    // A missing file, a folder in its place and a read error give no text, and an empty
    // file does not parse; none of them holds a record.
    const auto text = detail::read_whole_file(file);
    if (!text)
        return DEFAULTS();
    return parse_settings(*text);
}

std::string settings_to_text(const Settings& s) {
    Json o = Json::object();
    detail::append_member(o, "printer", s.printer);
    detail::append_member(o, "envelope", s.envelope);
    Json blocks = Json::object();
    for (const auto& [label, b] : s.blocks)
        detail::append_member(blocks, label, block_to_json(b));
    detail::append_member(o, "blocks", std::move(blocks));
    for (const auto& [key, v] : s.extra.items())
        if (key != "printer" && key != "envelope" && key != "blocks")
            detail::append_member(o, key, v);
    std::string out;
    detail::write_json(out, o, 0);
    return out;
}

std::optional<std::string> save_settings_file(const fs::path& file, const Settings& s) {
    return detail::write_atomically(file, settings_to_text(s));
}

} // namespace posquill
