// Loading from disk, the settings location, and saves that fail part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>

#include <random>

#ifdef _WIN32
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#endif

#include "atomic_write.h"
#include "settings.h"
#include "settings_file.h"

using namespace posquill;
namespace fs = std::filesystem;

namespace {

class SettingsDisk : public ::testing::Test {
  protected:
    // A home folder whose name holds non-ASCII letters, as many user names do.
    void SetUp() override {
        std::random_device random;
        for (int attempt = 0; attempt < 100 && home.empty(); ++attempt) {
            fs::path candidate =
                fs::temp_directory_path() /
                (u8"posquill-model-Jos\u00e9-\u6f22-" +
                 std::u8string(reinterpret_cast<const char8_t*>(std::to_string(random()).c_str())));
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
    // Every entry of the settings folder, sorted, so a leftover temporary file shows.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(settings_dir(home)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path home;
};

Settings edited();

std::string utf8(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

#ifdef _WIN32
// What a failure says on Windows before its path: the message Windows itself has for the code,
// its final full stop left out as the path follows.
std::string windows_says(DWORD windows_code) {
    wchar_t buffer[512] = {};
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               windows_code, 0, buffer, 512, nullptr);
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' '))
        --n;
    if (n > 0 && buffer[n - 1] == L'.')
        --n;
    return utf8(fs::path(std::wstring(buffer, n)));
}
#endif

// The child's part of a refused save. Exit codes: 0 refused with exactly `refused` (the
// system's reason and settings.json, never the temporary file),
// 1 saved anyway, 2 another message, 3 could not give up root.
[[noreturn]] void save_as_unprivileged_user(const fs::path& file, const std::string& refused) {
#ifndef _WIN32
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        std::exit(3);
#endif
    auto error = save_settings_file(file, edited());
    if (error)
        std::fprintf(stderr, "save said: %s\n", error->c_str());
    std::exit(!error ? 1 : *error != refused ? 2 : 0);
}

Settings edited() {
    Settings s = DEFAULTS();
    s.printer = "HL-L2370DW";
    s.blocks[0].second.from_text = "Jos\xc3\xa9";
    return s;
}

} // namespace

TEST_F(SettingsDisk, LocationIsBuiltFromTheHomeFolder) {
    const fs::path appdata = home / "AppData" / "Local" / "Brindlewick";
    EXPECT_EQ(appdata_settings_file(home), appdata / "Posquill" / "settings.json");
    EXPECT_EQ(appdata_icon_path(home), appdata / "Icon" / "icon.ico");
#ifdef _WIN32
    EXPECT_EQ(settings_file(home), appdata / "Posquill" / "settings.json");
    EXPECT_EQ(icon_path(home), appdata / "Icon" / "icon.ico");
    // Windows has no other place: XDG_CONFIG_HOME plays no part.
    const SettingsPlace place = settings_place(home, "C:/elsewhere");
    EXPECT_EQ(place.file, appdata / "Posquill" / "settings.json");
    EXPECT_EQ(place.read_file, place.file);
    EXPECT_EQ(place.read_icon, appdata / "Icon" / "icon.ico");
#else
    EXPECT_EQ(settings_file(home), home / ".config" / "posquill" / "settings.json");
    EXPECT_EQ(icon_path(home), home / ".config" / "posquill" / "icon.ico");
#endif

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

#ifndef _WIN32
// Which files a start reads and a save writes, by XDG_CONFIG_HOME and by what is on the disk.
TEST_F(SettingsDisk, LinuxPlaceFollowsXdgConfigHomeAndReadsTheAppDataFileUntilTheFirstSave) {
    enum class Read { own, appdata };
    struct Case {
        const char* what;
        std::optional<std::string> config_home; // "@" stands for the case's home folder
        bool own_file, appdata_file, own_icon, appdata_icon;
        const char* folder; // where the files are kept, under the case's home folder
        Read file_read, icon_read;
    };
    const Case cases[] = {
        {"unset, neither file", std::nullopt, false, false, false, false, ".config/posquill",
         Read::own, Read::own},
        {"set and absolute", "@/xdg", false, false, false, false, "xdg/posquill", Read::own,
         Read::own},
        {"set and relative", "xdg", false, false, false, false, ".config/posquill", Read::own,
         Read::own},
        {"set and empty", "", false, false, false, false, ".config/posquill", Read::own, Read::own},
        {"the AppData files only", std::nullopt, false, true, false, true, ".config/posquill",
         Read::appdata, Read::appdata},
        {"the AppData files only, set and absolute", "@/xdg", false, true, false, true,
         "xdg/posquill", Read::appdata, Read::appdata},
        {"both places", std::nullopt, true, true, true, true, ".config/posquill", Read::own,
         Read::own},
        {"the own settings, the AppData icon", "@/xdg", true, true, false, true, "xdg/posquill",
         Read::own, Read::appdata},
        {"the AppData settings, the own icon", std::nullopt, false, true, true, false,
         ".config/posquill", Read::appdata, Read::own},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path h = home / ("case-" + std::to_string(++n));
        fs::create_directories(h);
        std::optional<std::string> config_home = c.config_home;
        if (config_home && config_home->starts_with('@'))
            config_home = h.string() + config_home->substr(1);
        const fs::path folder = h / c.folder;
        if (c.own_file)
            write(folder / "settings.json", "{}");
        if (c.appdata_file)
            write(appdata_settings_file(h), "{}");
        if (c.own_icon)
            write(folder / "icon.ico", "icon");
        if (c.appdata_icon)
            write(appdata_icon_path(h), "icon");

        const SettingsPlace place = settings_place(
            h, config_home ? std::optional<std::string_view>(*config_home) : std::nullopt);
        EXPECT_EQ(place.file, folder / "settings.json");
        EXPECT_EQ(place.icon, folder / "icon.ico");
        EXPECT_EQ(place.read_file,
                  c.file_read == Read::own ? place.file : appdata_settings_file(h));
        EXPECT_EQ(place.read_icon, c.icon_read == Read::own ? place.icon : appdata_icon_path(h));
    }
}

// The environment's XDG_CONFIG_HOME, as a start reads it.
TEST_F(SettingsDisk, LinuxPlaceReadsXdgConfigHomeFromTheEnvironment) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
    EXPECT_EQ(settings_place(home).file, home / "cfg" / "posquill" / "settings.json");
    ::setenv("XDG_CONFIG_HOME", "cfg", 1);
    EXPECT_EQ(settings_place(home).file, settings_file(home));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_place(home).file, settings_file(home));
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
}

// Anything at the own path, even a file that cannot be read or a link to nowhere, is the
// settings file: the AppData one is not read past it.
TEST_F(SettingsDisk, AnythingAtTheOwnPathHoldsThePlace) {
    write(appdata_settings_file(home), "{\"printer\": \"Old\"}");
    fs::create_directories(settings_dir(home));
    fs::create_symlink(home / "nowhere", settings_file(home));
    EXPECT_EQ(settings_place(home, std::nullopt).read_file, settings_file(home));
    fs::remove(settings_file(home));
    write(settings_file(home), "not JSON");
    EXPECT_EQ(settings_place(home, std::nullopt).read_file, settings_file(home));
    EXPECT_EQ(load_settings(settings_place(home, std::nullopt).read_file), DEFAULTS());
}

// The first save after reading the AppData file writes the own place, creating its folders,
// with every member the AppData file held; the AppData file stays as it was.
TEST_F(SettingsDisk, TheFirstSaveMovesTheSettingsAndLeavesTheAppDataFile) {
    const std::string old_text =
        "{\"printer\": \"Front Desk\", \"future\": [1, 123456789012345678901234567890],\n"
        " \"blocks\": {\"#10 (9.5 x 4.125)\": {\"to_text\": \"Ren\\u00e9\", \"tint\": "
        "\"\\uD800\"}}}";
    write(appdata_settings_file(home), old_text);
    const fs::path config = home / "cfg";
    const SettingsPlace place = settings_place(home, config.string());
    ASSERT_EQ(place.read_file, appdata_settings_file(home));
    EXPECT_FALSE(fs::exists(config));

    const Settings loaded = load_settings(place.read_file);
    EXPECT_EQ(loaded.printer, "Front Desk");
    ASSERT_EQ(save_settings_file(place.file, loaded), std::nullopt);
    EXPECT_EQ(read(place.file), settings_to_text(loaded));
    EXPECT_NE(read(place.file).find("123456789012345678901234567890"), std::string::npos);
    EXPECT_EQ(read(appdata_settings_file(home)), old_text);

    // From now on the own file is read.
    const SettingsPlace after = settings_place(home, config.string());
    EXPECT_EQ(after.read_file, after.file);
    EXPECT_EQ(load_settings(after.read_file), loaded);
}
#endif

TEST_F(SettingsDisk, MissingOrUnreadableFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(load_settings(settings_file(home)), DEFAULTS());
    EXPECT_EQ(load_settings(settings_place(home, std::nullopt).read_file), DEFAULTS());
    EXPECT_TRUE(fs::is_empty(home));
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

// Telling a dead save from a live one, permissions, owners and links are the POSIX side of
// the save; a fork gives a process number that names no running save.
#ifndef _WIN32
TEST_F(SettingsDisk, LeftoversOfAKilledSaveAreClearedByTheNextSave) {
    const fs::path file = settings_file(home);
    const fs::path dir = settings_dir(home);
    // A process that has ended, so its number names no running save.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(10);

    struct Row {
        std::string name;
        bool aged;
        bool cleared;
    };
    const Row rows[] = {
        {"settings.json.tmp" + dead + "-0", false, true},   // its save was killed
        {"settings.json.tmp" + alive + "-7", true, true},   // stale, whoever wrote it
        {"settings.json.tmp" + alive + "-8", false, false}, // a save may still be writing it
        {"settings.json.tmpl", true, false},
        {"settings.json.tmp (copy)", true, false},
        {"settings.json.tmp" + dead + "-", true, false},
        {"settings.json.tmp-" + dead, true, false},
        {"settings.json.tmp" + dead + "-1x", true, false},
        {"settings.json.tmp" + dead + "-1.bak", true, false},
        {"my settings.json.tmp" + dead + "-0", true, false},
        {"notes.txt", true, false},
    };
    for (const Row& r : rows) {
        write(dir / r.name, "mine");
        if (r.aged)
            fs::last_write_time(dir / r.name, old);
    }
    ASSERT_EQ(save_settings_file(file, edited()), std::nullopt);
    for (const Row& r : rows)
        EXPECT_EQ(fs::exists(dir / r.name), !r.cleared) << r.name;
    EXPECT_EQ(load_settings(file), edited());
}

namespace {

// Runs `save` in a child process as an ordinary user (nobody) and gives its exit status.
int as_ordinary_user(const std::function<int()>& save) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(save());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

fs::perms mode_of(const fs::path& p) {
    return fs::status(p).permissions() & fs::perms::mask;
}

} // namespace

TEST_F(SettingsDisk, ASaveReplacesOnlyWhatTheUserMayWriteAndKeepsItsPermissions) {
    // Files of two owners and a save by the ordinary one need root to set up, as in CI.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const fs::path file = settings_file(home);
    struct Row {
        unsigned mode;
        bool root_owned;
        bool saves;
        unsigned owner_after; // the owner cannot be kept where the user may not give it away
    };
    const Row rows[] = {
        {0644, false, true, 65534}, {0600, false, true, 65534},  {0640, false, true, 65534},
        {0664, false, true, 65534}, {0444, false, false, 65534}, {0000, false, false, 65534},
        {0600, true, false, 0},     {0666, true, true, 65534},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::oct << r.mode << (r.root_owned ? " root" : ""));
        fs::remove_all(home / "AppData");
        write(file, settings_to_text(DEFAULTS()));
        for (fs::path p = file; p != home.parent_path(); p = p.parent_path())
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        if (r.root_owned) {
            ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
        }
        fs::permissions(file, static_cast<fs::perms>(r.mode));

        const int status = as_ordinary_user([&] {
            auto error = save_settings_file(file, edited());
            if (!error)
                return 0;
            if (error->find("Permission denied: " + file.string()) == std::string::npos)
                return 2;
            return 1;
        });
        ASSERT_NE(status, 99) << "no setuid";
        EXPECT_EQ(status, r.saves ? 0 : 1);
        EXPECT_EQ(load_settings(file), r.saves ? edited() : DEFAULTS());
        EXPECT_EQ(mode_of(file), static_cast<fs::perms>(r.mode));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, r.owner_after);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
    }
}

TEST_F(SettingsDisk, ASymbolicLinkIsWrittenThroughAndStays) {
    const fs::path file = settings_file(home);
    const fs::path elsewhere = home / "Sync" / "posquill.json";
    write(elsewhere, settings_to_text(DEFAULTS()));
    fs::permissions(elsewhere, static_cast<fs::perms>(0600));
    fs::create_directories(settings_dir(home));
    // From the settings folder up to the home folder and down again.
    const fs::path relative = fs::relative(elsewhere, settings_dir(home));
    ASSERT_TRUE(relative.string().starts_with("..")) << relative;
    for (const fs::path& link_to : {relative, elsewhere}) {
        fs::remove(file);
        fs::create_symlink(link_to, file);
        ASSERT_EQ(save_settings_file(file, edited()), std::nullopt);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file))) << link_to;
        EXPECT_EQ(fs::read_symlink(file), link_to);
        EXPECT_EQ(read(elsewhere), settings_to_text(edited()));
        EXPECT_EQ(mode_of(elsewhere), static_cast<fs::perms>(0600));
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
        std::vector<std::string> there;
        for (auto& e : fs::directory_iterator(elsewhere.parent_path()))
            there.push_back(e.path().filename());
        EXPECT_EQ(there, std::vector<std::string>{"posquill.json"});
        write(elsewhere, settings_to_text(DEFAULTS()));
    }
}

TEST_F(SettingsDisk, ALinkThatLoopsOrDanglesFailsAndStays) {
    const fs::path file = settings_file(home);
    const fs::path dir = settings_dir(home);
    const std::string link = " (the link: " + file.string() + ")";
    struct Row {
        fs::path link_to;
        std::string message;
    };
    const Row rows[] = {
        {"settings.json", "Too many levels of symbolic links: " + file.string()},
        {"missing.json",
         "Symbolic link to a missing file: " + (dir / "missing.json").string() + link},
        {"gone/settings.json",
         "Symbolic link into a missing folder: " + (dir / "gone").string() + link},
        {dir / "gone" / "deeper" / "settings.json",
         "Symbolic link into a missing folder: " + (dir / "gone" / "deeper").string() + link},
        // The end of a chain of links is what is missing.
        {"hop", "Symbolic link to a missing file: " + (home / "nowhere.json").string() + link},
    };
    fs::create_directories(dir);
    fs::create_symlink(fs::relative(home, dir) / "nowhere.json", dir / "hop");
    for (const Row& r : rows) {
        fs::remove(file);
        fs::create_symlink(r.link_to, file);
        auto error = save_settings_file(file, edited());
        ASSERT_TRUE(error.has_value()) << r.link_to;
        EXPECT_EQ(*error, r.message);
        EXPECT_EQ(fs::read_symlink(file), r.link_to);
        EXPECT_EQ(folder_entries(), (std::vector<std::string>{"hop", "settings.json"}));
    }
}

// Only a regular file is read or replaced. A pipe would block the reader until a writer
// came, a device could be read for ever.
TEST_F(SettingsDisk, APipeADeviceASocketOrAFolderIsNeitherReadNorReplaced) {
    const fs::path file = settings_file(home);
    fs::create_directories(settings_dir(home));
    const fs::path fifo = home / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path socket_path = home / "sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    fs::create_directories(home / "folder");

    struct Row {
        const char* what;
        std::function<void()> make;
        const char* message;
    };
    const std::string not_regular = "Not a regular file: " + utf8(file);
    const std::string folder = "Is a directory: " + utf8(file);
    const Row rows[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, not_regular.c_str()},
        {"a link to a pipe", [&] { fs::create_symlink(fifo, file); }, not_regular.c_str()},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file); },
         not_regular.c_str()},
        {"a link to a socket", [&] { fs::create_symlink(socket_path, file); }, not_regular.c_str()},
        {"a link to a folder", [&] { fs::create_symlink(home / "folder", file); }, folder.c_str()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove(file);
        r.make();
        const auto kind = fs::symlink_status(file).type();
        // The load runs aside, so a reader that blocks fails the test instead of hanging it.
        auto loaded = std::async(std::launch::async, [&] { return load_settings(file); });
        if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the load blocked";
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_EQ(loaded.get(), DEFAULTS());

        auto error = save_settings_file(file, edited());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, r.message);
        EXPECT_EQ(fs::symlink_status(file).type(), kind);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
    }
    ::close(sock);
}

#ifdef __linux__
// Whether the settings path names a file is judged by its status alone: a pipe there is never
// opened, since opening it would release a writer waiting on it (or wait for one). The pipe
// itself reports every open, so a loader that opened it and judged it afterwards shows.
TEST_F(SettingsDisk, APipeAtTheSettingsPathIsJudgedWithoutBeingOpened) {
    const fs::path file = settings_file(home);
    const fs::path fifo = home / "fifo";
    fs::create_directories(settings_dir(home));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        const char* what;
        std::function<void()> make;
    };
    const Row rows[] = {
        {"a pipe", [&] { fs::rename(fifo, file); }},
        {"a link to a pipe", [&] { fs::create_symlink(fifo, file); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (!fs::exists(fs::symlink_status(fifo))) {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        }
        fs::remove(file);
        r.make();
        const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(opens, 0);
        ASSERT_GE(::inotify_add_watch(opens, file.c_str(), IN_OPEN), 0);

        auto loaded = std::async(std::launch::async, [&] { return load_settings(file); });
        if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the load blocked";
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        EXPECT_EQ(loaded.get(), DEFAULTS());
        EXPECT_EQ(save_settings_file(file, edited()), "Not a regular file: " + utf8(file));

        char events[4096];
        EXPECT_EQ(::read(opens, events, sizeof events), -1) << "the pipe was opened";
        EXPECT_EQ(errno, EAGAIN);
        ::close(opens);
    }
}
#endif

#endif // !_WIN32

// A file the loader could not read gave the factory values without a word; the save that
// replaces it keeps it first, under a name that says so and never over an earlier one.
TEST_F(SettingsDisk, AnUnreadableFileIsKeptBesideTheSavedOne) {
    const fs::path file = settings_file(home);
    const fs::path dir = settings_dir(home);
    const std::string good = settings_to_text(edited());
    struct Row {
        const char* what;
        std::string former; // the file's bytes before the save
        bool kept;
    };
    const Row rows[] = {
        {"cut off", good.substr(0, good.size() / 2), true},
        {"one stray byte", "\x01" + good, true},
        {"not UTF-8", "{\"printer\": \"\xff\"}", true},
        {"a byte-order mark", "\xEF\xBB\xBF" + good, true},
        {"an array", "[1, 2]", true},
        {"nested too deep", std::string(100'000, '['), true},
        {"read", good, false},
        {"of another shape, but read", R"J({"printer": 5, "blocks": []})J", false},
        {"empty", "", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(dir);
        write(file, r.former);
        fs::path kept = "stale";
        ASSERT_EQ(save_settings_file(file, DEFAULTS(), &kept), std::nullopt);
        EXPECT_EQ(read(file), settings_to_text(DEFAULTS()));
        if (r.kept) {
            EXPECT_EQ(kept, dir / "settings.json.unreadable");
            EXPECT_EQ(read(kept), r.former);
            EXPECT_EQ(folder_entries().size(), 2u);
        } else {
            EXPECT_EQ(kept, fs::path());
            EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
        }
    }

    // Earlier kept files stay as they are; the next free number is taken.
    fs::remove_all(dir);
    write(dir / "settings.json.unreadable", "first");
    write(dir / "settings.json.unreadable.1", "second");
    write(file, "third");
    fs::path kept;
    ASSERT_EQ(save_settings_file(file, DEFAULTS(), &kept), std::nullopt);
    EXPECT_EQ(kept, dir / "settings.json.unreadable.2");
    EXPECT_EQ(read(dir / "settings.json.unreadable"), "first");
    EXPECT_EQ(read(dir / "settings.json.unreadable.1"), "second");
    EXPECT_EQ(read(kept), "third");
    // Once replaced, the file is read again, and the next save keeps nothing.
    ASSERT_EQ(save_settings_file(file, edited(), &kept), std::nullopt);
    EXPECT_EQ(kept, fs::path());
    EXPECT_EQ(folder_entries().size(), 4u);
    // No file at all: nothing to keep.
    fs::remove_all(dir);
    ASSERT_EQ(save_settings_file(file, edited(), &kept), std::nullopt);
    EXPECT_EQ(kept, fs::path());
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
    struct Row {
        detail::SaveFaults faults;
        const char* message;
    };
#ifdef _WIN32
    const std::string full = windows_says(ERROR_DISK_FULL);
    const std::string io = windows_says(ERROR_WRITE_FAULT);
#else
    const std::string full = "No space left on device";
    const std::string io = "Input/output error";
#endif
    const Row rows[] = {
        {{.fail_after = 0}, full.c_str()},
        {{.fail_after = 1}, full.c_str()},
        {{.fail_after = before.size() / 2}, full.c_str()},
        {{.sync_error = EIO}, io.c_str()},
    };
    for (const Row& r : rows) {
        auto error = detail::write_atomically(file, settings_to_text(edited()), r.faults);
        ASSERT_TRUE(error.has_value()) << r.message;
        EXPECT_EQ(*error, std::string(r.message) + ": " + utf8(file));
        EXPECT_EQ(read(file), before);
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
    }
}

// Temporary names another program holds are passed over; only a folder where every name
// tried is taken fails, and then the message names the temporary file, not settings.json.
TEST_F(SettingsDisk, TakenTemporaryNamesArePassedOver) {
    const fs::path file = settings_file(home);
    ASSERT_EQ(save_settings_file(file, DEFAULTS()), std::nullopt);
    const std::string before = read(file);
    struct Row {
        unsigned taken;
        bool saves;
    };
    for (const Row r : {Row{1, true}, Row{5, true}, Row{100, false}}) {
        SCOPED_TRACE(r.taken);
        const unsigned first = detail::next_temp_number();
        std::vector<fs::path> taken;
        for (unsigned n = first; n < first + r.taken; ++n) {
            taken.push_back(detail::temp_path(file, n));
            write(taken.back(), "another program's");
        }
        auto error = save_settings_file(file, edited());
        if (r.saves) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(load_settings(file), edited());
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(*error, "File exists: " + utf8(taken.back()));
            EXPECT_EQ(read(file), before);
        }
        for (const fs::path& p : taken) {
            EXPECT_EQ(read(p), "another program's");
            fs::remove(p);
        }
        EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});
        ASSERT_EQ(save_settings_file(file, DEFAULTS()), std::nullopt);
    }
}

// A file beyond the ceiling is never read into memory, and a save leaves it as it is.
TEST_F(SettingsDisk, AFileBeyondTheCeilingIsNotReadNorReplaced) {
    const fs::path file = settings_file(home);
    const std::string text = R"J({"printer": "P"})J";
    write(file, text);
    struct Row {
        std::uint64_t limit;
        bool read;
    };
    for (const Row r : {Row{text.size() + 1, true}, Row{text.size(), true},
                        Row{text.size() - 1, false}, Row{0, false}}) {
        EXPECT_EQ(detail::read_whole_file(file, r.limit),
                  r.read ? std::optional<std::string>(text) : std::nullopt)
            << r.limit;
    }

    // Sparse, so it takes no room on the disk.
    fs::resize_file(file, detail::MAX_FILE_BYTES + 1);
    EXPECT_EQ(detail::read_whole_file(file), std::nullopt);
    EXPECT_EQ(load_settings(file), DEFAULTS());
    auto error = save_settings_file(file, edited());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "File larger than 256 MB, kept as it is: " + utf8(file));
    EXPECT_EQ(fs::file_size(file), detail::MAX_FILE_BYTES + 1);
    EXPECT_EQ(folder_entries(), std::vector<std::string>{"settings.json"});

    fs::resize_file(file, detail::MAX_FILE_BYTES);
    EXPECT_EQ(save_settings_file(file, edited()), std::nullopt);
    EXPECT_EQ(load_settings(file), edited());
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
    // In Windows' own words, not the C library's.
    const std::string refused = windows_says(ERROR_SHARING_VIOLATION) + ": " + utf8(file);
#else
    fs::permissions(settings_dir(home), fs::perms::owner_read | fs::perms::owner_exec |
                                            fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
    for (fs::path p = settings_dir(home).parent_path(); p != home.parent_path();
         p = p.parent_path())
        fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string refused = "Permission denied: " + utf8(file);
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
