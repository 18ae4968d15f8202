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
#include "extra_members.h"
#include "json_text.h"

namespace fs = std::filesystem;

namespace posquill {

using detail::Json;
using detail::Members;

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
            b.extra.edit().list.emplace_back(key, std::move(v));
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
    Members members;
    for (const BlockField& f : BLOCK_FIELDS)
        members.emplace_back(f.key,
                             is_number_field(f) ? number_json(b.*f.number) : Json(b.*f.text));
    if (const ExtraMembers* extra = b.extra.members())
        for (const auto& [key, v] : extra->list)
            if (field_index(key) == BLOCK_FIELDS.size())
                members.emplace_back(key, v);
    return detail::object_of(std::move(members));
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

fs::path appdata_settings_file(const fs::path& home) {
    return home / "AppData" / "Local" / "Brindlewick" / "Posquill" / "settings.json";
}

fs::path appdata_icon_path(const fs::path& home) {
    return home / "AppData" / "Local" / "Brindlewick" / "Icon" / "icon.ico";
}

namespace {

// Whether anything at all is at `p`: a link to nowhere or a file that cannot be read still
// holds the place, and is the file's to deal with.
bool holds_entry(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// The file as kept now, or, where it is missing and the one an earlier version kept exists,
// that one.
fs::path to_read(const fs::path& now, const fs::path& before) {
    std::error_code ec;
    if (now != before && !holds_entry(now) && fs::exists(before, ec))
        return before;
    return now;
}

// The folder of the settings file and the icon.
fs::path own_dir(const fs::path& home, std::optional<std::string_view> config_home) {
#ifdef _WIN32
    (void)config_home;
    return appdata_settings_file(home).parent_path();
#else
    // A relative XDG_CONFIG_HOME is invalid and is to be ignored.
    if (config_home && !config_home->empty() && config_home->front() == '/')
        return fs::path(*config_home) / "posquill";
    return home / ".config" / "posquill";
#endif
}

fs::path own_icon(const fs::path& home, std::optional<std::string_view> config_home) {
#ifdef _WIN32
    (void)config_home;
    return appdata_icon_path(home);
#else
    return own_dir(home, config_home) / "icon.ico";
#endif
}

} // namespace

SettingsPlace settings_place(const fs::path& home, std::optional<std::string_view> config_home) {
    SettingsPlace place;
    place.file = own_dir(home, config_home) / "settings.json";
    place.icon = own_icon(home, config_home);
    place.read_file = to_read(place.file, appdata_settings_file(home));
    place.read_icon = to_read(place.icon, appdata_icon_path(home));
    return place;
}

SettingsPlace settings_place(const fs::path& home) {
#ifdef _WIN32
    return settings_place(home, std::nullopt);
#else
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    return settings_place(home, config_home ? std::optional<std::string_view>(config_home)
                                            : std::nullopt);
#endif
}

fs::path settings_dir(const fs::path& home) {
    return own_dir(home, std::nullopt);
}

fs::path settings_file(const fs::path& home) {
    return settings_dir(home) / "settings.json";
}

fs::path icon_path(const fs::path& home) {
    return own_icon(home, std::nullopt);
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
            s.extra.edit().list.emplace_back(key, std::move(v));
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
    Members blocks;
    for (const auto& [label, b] : s.blocks)
        blocks.emplace_back(label, block_to_json(b));
    Members top;
    top.emplace_back("printer", s.printer);
    top.emplace_back("envelope", s.envelope);
    top.emplace_back("blocks", detail::object_of(std::move(blocks)));
    if (const ExtraMembers* extra = s.extra.members())
        for (const auto& [key, v] : extra->list)
            if (key != "printer" && key != "envelope" && key != "blocks")
                top.emplace_back(key, v);
    std::string out;
    detail::write_json(out, detail::object_of(std::move(top)), 0);
    return out;
}

namespace {

// Whether a save may replace the file without keeping it: the loader reads settings from it,
// or it is empty and holds nothing to keep.
bool replaceable(const fs::path& file) {
    const auto text = detail::read_whole_file(file);
    if (!text)
        return false;
    return text->empty() || detail::is_json_object(*text);
}

} // namespace

std::optional<std::string> save_settings_file(const fs::path& file, const Settings& s,
                                              fs::path* kept) {
    if (kept)
        kept->clear();
    // The loader gave the factory values for a file it could not read, silently; whatever the
    // file still holds is kept rather than thrown away by the save.
    auto keep_unreadable = [kept](const fs::path& former) -> std::optional<std::string> {
        if (replaceable(former))
            return std::nullopt;
        std::string error;
        const auto where = detail::keep_beside(former, ".unreadable", error);
        if (!where)
            return error;
        if (kept)
            *kept = *where;
        return std::nullopt;
    };
    return detail::write_atomically(file, settings_to_text(s), {}, keep_unreadable);
}

} // namespace posquill
