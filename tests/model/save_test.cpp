// Loading from disk, the settings location, and saves that fail part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <random>

#ifdef _WIN32
#include <share.h>
#else
#include <unistd.h>
#endif

#include "block.h"
#include "settings_file.h"
#include "settings_file_detail.h"

using namespace posquill;
namespace fs = std::filesystem;

namespace {

class SettingsDisk : public ::testing::Test {
  protected:
    // A home folder whose name holds non-ASCII letters, as many user names do.
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && home.empty(); ++attempt) {
            fs::path candidate = fs::temp_directory_path() /
                                 (u8"posquill-model-Jos\u00e9-\u6f22-" +
                                  std::u8string(reinterpret_cast<const char8_t*>(
                                      std::to_string(random()).c_str())));
            if (fs::create_directory(candidate))
                home = candidate;
        }
        ASSERT_FALSE(home.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto& e : fs::recursive_directory_iterator(home, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(home, ec);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Every entry of the settings folder, so a leftover temporary file shows.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(settings_dir(home)))
            names.push_back(e.path().filename().string());
        return names;
    }
    fs::path home;
};

Settings edited();

// The child's part of a refused save. Exit codes: 0 refused with the system's reason,
// 1 saved anyway, 2 another message, 3 could not give up root.
[[noreturn]] void save_as_unprivileged_user(const fs::path& file, const std::string& refused) {
#ifndef _WIN32
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        std::exit(3);
#endif
    auto error = save_settings_file(file, edited());
    if (error)
        std::fprintf(stderr, "save said: %s\n", error->c_str());
    std::exit(!error ? 1 : error->find(refused) == std::string::npos ? 2 : 0);
}

Settings edited() {
    Settings s = DEFAULTS();
    s.printer = "HL-L2370DW";
    s.blocks[0].second.from_text = "Jos\xc3\xa9";
    return s;
}

} // namespace

TEST_F(SettingsDisk, LocationIsBuiltFromTheHomeFolder) {
    EXPECT_EQ(settings_file(home),
              home / "AppData" / "Local" / "Brindlewick" / "Posquill" / "settings.json");
    EXPECT_EQ(icon_path(home), home / "AppData" / "Local" / "Brindlewick" / "Icon" / "icon.ico");

#ifdef _WIN32
    // The profile folder, else the home drive and path.
    const wchar_t* old = _wgetenv(L"USERPROFILE");
    std::wstring saved = old ? old : L"";
    ASSERT_EQ(_wputenv_s(L"USERPROFILE", home.c_str()), 0);
    EXPECT_EQ(home_dir(), home);
    ASSERT_EQ(_wputenv_s(L"USERPROFILE", L""), 0);
    const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
    const wchar_t* rest = _wgetenv(L"HOMEPATH");
    if (drive && rest)
        EXPECT_EQ(home_dir(), fs::path(std::wstring(drive) + rest));
    else
        EXPECT_TRUE(home_dir().empty());
    if (old)
        _wputenv_s(L"USERPROFILE", saved.c_str());
#else
    const char* old = std::getenv("HOME");
    std::string saved = old ? old : "";
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(home_dir(), home);
    ::unsetenv("HOME");
    EXPECT_FALSE(home_dir().empty()); // from the user database
    if (old)
        ::setenv("HOME", saved.c_str(), 1);
#endif
}

TEST_F(SettingsDisk, MissingOrUnreadableFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(load_settings(settings_file(home)), DEFAULTS());
    EXPECT_FALSE(fs::exists(home / "AppData"));
    fs::create_directories(settings_file(home)); // a folder where the file should be
    EXPECT_EQ(load_settings(settings_file(home)), DEFAULTS());
}

TEST_F(SettingsDisk, SaveCreatesTheFoldersAndLoadReadsItBack) {
    const fs::path file = settings_file(home);
    ASSERT_EQ(save_settings_file(file, edited()), std::nullopt);
    EXPECT_EQ(read(file), settings_to_text(edited()));
    EXPECT_EQ(load_settings(file), edited());
    ASSERT_EQ(save_settings_file(file, DEFAULTS()), std::nullopt);
    EXPECT_EQ(load_settings(file), DEFAULTS());
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsDisk, LeftoversOfAKilledSaveAreClearedByTheNextSave) {
    const fs::path file = settings_file(home);
    write(settings_dir(home) / "settings.json.tmp4242-0", "{\"printer\": ");
    write(settings_dir(home) / "notes.txt", "mine");
    ASSERT_EQ(save_settings_file(file, edited()), std::nullopt);
    auto entries = folder_entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"notes.txt", "settings.json"}));
    EXPECT_EQ(load_settings(file), edited());
}

TEST_F(SettingsDisk, FolderPathTakenByAFileFailsWithTheSystemMessage) {
    write(settings_dir(home), "not a folder");
    auto error = save_settings_file(settings_file(home), DEFAULTS());
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(settings_dir(home).string()), std::string::npos) << *error;
    EXPECT_EQ(read(settings_dir(home)), "not a folder");
}

TEST_F(SettingsDisk, FilePathTakenByAFolderFails) {
    fs::create_directories(settings_file(home) / "inside");
    auto error = save_settings_file(settings_file(home), DEFAULTS());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(fs::is_directory(settings_file(home) / "inside"));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsDisk, AFailureMidWriteLeavesTheFormerFileWhole) {
    const fs::path file = settings_file(home);
    ASSERT_EQ(save_settings_file(file, DEFAULTS()), std::nullopt);
    const std::string before = read(file);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, before.size() / 2}) {
        auto error = detail::write_atomically(file, settings_to_text(edited()), cut);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("No space left on device"), std::string::npos) << *error;
        EXPECT_EQ(read(file), before);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
    }
}

// A save the system refuses keeps the former file and reports the system's reason. On Linux
// the folder is made read-only; a folder's read-only flag does not stop writes on Windows, so
// there another program holds the file open for reading only. The save runs in a child
// process: as root it gives up root first, as root ignores permissions.
TEST_F(SettingsDisk, RefusedSaveFailsAndKeepsTheFormerFile) {
    const fs::path file = settings_file(home);
    ASSERT_EQ(save_settings_file(file, DEFAULTS()), std::nullopt);
#ifdef _WIN32
    // Another program holds the file open and shares it for reading only.
    FILE* holder = _wfsopen(file.c_str(), L"rb", _SH_DENYWR);
    ASSERT_NE(holder, nullptr);
    const std::string refused = "Permission denied";
#else
    fs::permissions(settings_dir(home), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    for (fs::path p = settings_dir(home).parent_path(); p != home.parent_path();
         p = p.parent_path())
        fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string refused = "Permission denied";
#endif

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(save_as_unprivileged_user(file, refused), ::testing::ExitedWithCode(0),
                "save said: ");
#ifdef _WIN32
    std::fclose(holder);
#endif
    EXPECT_EQ(load_settings(file), DEFAULTS());
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
}
