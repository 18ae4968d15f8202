// Reading and writing the per-user settings file. Holds no user-facing wording
// beyond the program's own texts; the window turns a failed save into its dialog.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings.h"

namespace posquill {

// The user's home folder: the profile folder on Windows, else $HOME, else the
// user database. Empty when none can be found.
std::filesystem::path home_dir();

// Where the settings file and the user's icon are kept, and where they are read from.
struct SettingsPlace {
    std::filesystem::path file; // where Save Settings writes
    std::filesystem::path icon; // the user's icon.ico, beside the file
    // What is read: the above, or where one of them is missing and the Windows-style
    // place's file (appdata_settings_file, appdata_icon_path) exists, that one.
    std::filesystem::path read_file;
    std::filesystem::path read_icon;
};

// Windows: HOME\AppData\Local\Brindlewick\Posquill\settings.json and ...\Icon\icon.ico.
// Elsewhere: CONFIG/posquill/settings.json and icon.ico beside it, CONFIG being `config_home`
// ($XDG_CONFIG_HOME) where it is an absolute path, else HOME/.config. Looks at the disk only
// to choose what is read.
SettingsPlace settings_place(const std::filesystem::path& home,
                             std::optional<std::string_view> config_home);
// The same with the environment's XDG_CONFIG_HOME.
SettingsPlace settings_place(const std::filesystem::path& home);

// The files of settings_place(home, nothing): where they are with no XDG_CONFIG_HOME.
std::filesystem::path settings_dir(const std::filesystem::path& home);
std::filesystem::path settings_file(const std::filesystem::path& home);
std::filesystem::path icon_path(const std::filesystem::path& home);

// The place every system used before Linux took its own: HOME/AppData/Local/Brindlewick/
// Posquill/settings.json and HOME/AppData/Local/Brindlewick/Icon/icon.ico.
std::filesystem::path appdata_settings_file(const std::filesystem::path& home);
std::filesystem::path appdata_icon_path(const std::filesystem::path& home);

// Builds the record from a file's text merged over DEFAULTS. Never fails: text that
// is not one JSON value, or a value of another shape, falls back to factory values.
Settings parse_settings(std::string_view text);
// Reads the file; a missing or unreadable file gives DEFAULTS. Never creates anything.
Settings load_settings(const std::filesystem::path& file);

// The file's exact text: two-space indent, CR LF, ASCII only, no final line break.
std::string settings_to_text(const Settings& s);

// Writes the file through a temporary file and a rename, creating the folder. A former file
// that holds no settings the loader can read (not one JSON object, or not readable at all) is
// first kept beside it as settings.json.unreadable (.1, .2, ... where that is taken), and
// `kept`, where given, is set to where it now is; otherwise it is cleared.
// Returns the system's description of the failure, or nothing on success.
std::optional<std::string> save_settings_file(const std::filesystem::path& file, const Settings& s,
                                              std::filesystem::path* kept = nullptr);

} // namespace posquill
