// IN PROGRESS: the settings file.
#include "settings_file.h"

namespace posquill {
std::filesystem::path home_dir() { return {}; }
std::filesystem::path settings_dir(const std::filesystem::path& home) {
    return home / "AppData" / "Local" / "Brindlewick" / "Posquill";
}
std::filesystem::path settings_file(const std::filesystem::path& home) {
    return settings_dir(home) / "settings.json";
}
std::filesystem::path icon_path(const std::filesystem::path& home) {
    return home / "AppData" / "Local" / "Brindlewick" / "Icon" / "icon.ico";
}
Settings parse_settings(std::string_view) { return DEFAULTS(); }
Settings load_settings(const std::filesystem::path&) { return DEFAULTS(); }
std::string settings_to_text(const Settings&) { return {}; }
std::optional<std::string> save_settings_file(const std::filesystem::path&, const Settings&) {
    return "not yet";
}
}  // namespace posquill
