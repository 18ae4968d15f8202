// Reading the settings file whole, and writing it so that a failure at any point leaves the
// former file whole.
#include "atomic_write.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "ascii.h"
#include "system_words.h"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace posquill::detail {

namespace {

// A leftover younger than this may belong to a save still running in another process.
constexpr auto STALE_AFTER = std::chrono::minutes(5);

// A pipe, a device or a socket: the system has no message that says so.
std::string not_regular(const fs::path& p) {
    return "Not a regular file: " + path_text(p);
}

std::string too_large(const fs::path& p) {
    return "File larger than " + std::to_string(MAX_FILE_BYTES / (1024 * 1024)) +
           " MB, kept as it is: " + path_text(p);
}

// Whether the path names something that is not a regular file, without opening it: opening
// a device can have effects of its own. A path that cannot be looked at is left to open().
bool names_other_than_file(const fs::path& p) {
    std::error_code ec;
    const auto st = fs::status(p, ec);
    return !ec && fs::exists(st) && !fs::is_regular_file(st);
}

// What a load or a save needs to know of an open file.
struct FileInfo {
    bool regular = false;
    std::uint64_t size = 0;
    int mode = 0;
#ifndef _WIN32
    uid_t uid = 0;
    gid_t gid = 0;
#endif
};

#ifdef _WIN32
// Each call clears the Windows error code the C library keeps, so a failure's words are the
// ones of that call (see last_failure).
int open_file(const fs::path& p, int flags, int mode) {
    _doserrno = 0;
    return ::_wopen(p.c_str(), flags | _O_BINARY, mode);
}
int close_file(int fd) {
    _doserrno = 0;
    return ::_close(fd);
}
int sync_file(int fd) {
    _doserrno = 0;
    return ::_commit(fd);
}
long write_file(int fd, const char* data, std::size_t n) {
    _doserrno = 0;
    return ::_write(fd, data, static_cast<unsigned>(n));
}
long read_file(int fd, char* data, std::size_t n) {
    _doserrno = 0;
    return ::_read(fd, data, static_cast<unsigned>(n));
}
unsigned long process_id() {
    return static_cast<unsigned long>(::_getpid());
}
bool file_info(int fd, FileInfo& info) {
    _doserrno = 0;
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0)
        return false;
    info.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.mode = static_cast<int>(st.st_mode & 07777);
    return true;
}
bool process_gone(unsigned long pid) {
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h)
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool gone = ::GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
    ::CloseHandle(h);
    return gone;
}
constexpr int READ_ONLY = _O_RDONLY;
constexpr int PROBE_WRITE = _O_WRONLY;
constexpr int MAKE_NEW = _O_WRONLY | _O_CREAT | _O_EXCL;
#else
int open_file(const fs::path& p, int flags, int mode) {
    return ::open(p.c_str(), flags | O_CLOEXEC, mode);
}
int close_file(int fd) {
    return ::close(fd);
}
int sync_file(int fd) {
    return ::fsync(fd);
}
long write_file(int fd, const char* data, std::size_t n) {
    return ::write(fd, data, n);
}
long read_file(int fd, char* data, std::size_t n) {
    return ::read(fd, data, n);
}
unsigned long process_id() {
    return static_cast<unsigned long>(::getpid());
}
bool file_info(int fd, FileInfo& info) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    info.regular = S_ISREG(st.st_mode);
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.mode = static_cast<int>(st.st_mode & 07777);
    info.uid = st.st_uid;
    info.gid = st.st_gid;
    return true;
}
bool process_gone(unsigned long pid) {
    const auto p = static_cast<pid_t>(pid);
    return p <= 0 || static_cast<unsigned long>(p) != pid || (::kill(p, 0) != 0 && errno == ESRCH);
}
// Not blocking: opening a pipe for reading would wait for a writer.
constexpr int READ_ONLY = O_RDONLY | O_NOCTTY | O_NONBLOCK;
constexpr int PROBE_WRITE = O_WRONLY | O_NOCTTY | O_NONBLOCK;
constexpr int MAKE_NEW = O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY;
#endif

// NAME.tmpPID-N, the temporary names this save gives; the PID, or nothing for another name.
std::optional<unsigned long> temp_owner(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem))
        return std::nullopt;
    name.remove_prefix(stem.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size() || dash > 10 ||
        name.size() - dash - 1 > 10)
        return std::nullopt;
    unsigned long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dash)
            continue;
        if (!is_ascii_digit(name[i]))
            return std::nullopt;
        if (i < dash)
            pid = pid * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return pid;
}

// Clears what killed saves left behind: only files of exactly this save's temporary names,
// and only those no running save can still be writing.
void sweep_leftovers(const fs::path& dir, const std::string& stem) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const auto pid = temp_owner(path_text(entry.path().filename()), stem);
        std::error_code e;
        if (!pid || !entry.is_regular_file(e) || entry.is_symlink(e))
            continue;
        const auto written = fs::last_write_time(entry.path(), e);
        if (e)
            continue;
        if (now - written > STALE_AFTER || process_gone(*pid))
            fs::remove(entry.path(), e);
    }
}

// Links followed before a chain counts as a loop, as the system counts them.
constexpr int MAX_LINK_HOPS = 40;

// Why a symbolic link leads nowhere, naming what is missing: the last link's target, or the
// folder it would stand in. A loop keeps the system's words.
std::string dead_link(const fs::path& file, const std::error_code& ec) {
    fs::path p = file;
    std::error_code e;
    for (int hops = 0; hops < MAX_LINK_HOPS && fs::is_symlink(fs::symlink_status(p, e)); ++hops) {
        const fs::path to = fs::read_symlink(p, e);
        if (e)
            break;
        p = (to.is_absolute() ? to : p.parent_path() / to).lexically_normal();
    }
    if (fs::symlink_status(p, e).type() != fs::file_type::not_found)
        return failure(ec, file);
    if (!fs::is_directory(p.parent_path(), e))
        return "Symbolic link into a missing folder: " + path_text(p.parent_path()) +
               " (the link: " + path_text(file) + ")";
    return "Symbolic link to a missing file: " + path_text(p) + " (the link: " + path_text(file) +
           ")";
}

// The file a save replaces: the target of a symbolic link, so the link stays a link.
std::optional<fs::path> real_target(const fs::path& file, std::string& error) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec)))
        return file;
    const fs::path target = fs::canonical(file, ec); // fails on loops and dangling links
    if (ec) {
        error = dead_link(file, ec);
        return std::nullopt;
    }
    return target;
}

// The folder and every missing one above it; a file standing in its place fails.
std::optional<std::string> make_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        return failure(ec, dir);
    if (!fs::is_directory(dir, ec))
        return failure(ENOTDIR, dir);
    return std::nullopt;
}

// What a replaced file hands on to the new one.
struct Former {
    int mode = -1; // -1: there is no former file
#ifndef _WIN32
    uid_t uid = 0;
    gid_t gid = 0;
#endif
};

// Replacing is allowed only where writing the file itself would be: a read-only, an
// unreadable or another user's private file stays as it is, and so does anything that is not
// a settings file (a folder, a pipe, a device, a file too large to be read).
std::optional<Former> former_file(const fs::path& target, const fs::path& file,
                                  std::string& error) {
    std::error_code ec;
    Former former;
    const auto st = fs::symlink_status(target, ec);
    if (!fs::exists(st))
        return former;
    if (fs::is_directory(st)) {
        error = failure(EISDIR, file);
        return std::nullopt;
    }
    if (!fs::is_regular_file(st)) {
        error = not_regular(file);
        return std::nullopt;
    }
    const int probe = open_file(target, PROBE_WRITE, 0);
    if (probe < 0) {
        error = last_failure(file);
        return std::nullopt;
    }
    FileInfo info;
    if (!file_info(probe, info))
        error = last_failure(file);
    close_file(probe);
    if (!error.empty())
        return std::nullopt;
    if (!info.regular)
        error = not_regular(file);
    else if (info.size > MAX_FILE_BYTES)
        error = too_large(file);
    if (!error.empty())
        return std::nullopt;
    former.mode = info.mode;
#ifndef _WIN32
    former.uid = info.uid;
    former.gid = info.gid;
#endif
    return former;
}

// NAME.tmp, the start of every temporary name a save of NAME gives.
std::string temp_stem(const fs::path& target) {
    return path_text(target.filename()) + ".tmp";
}

// Temporary names are numbered on through the whole run; a number is never tried twice.
unsigned temp_counter = 0;
// A name taken by someone else is passed over; a folder where this many are taken in a row
// is not one a save should fill further.
constexpr unsigned TEMP_TRIES = 100;

// A new file gets the usual permissions; a replaced one starts private and then takes the
// former file's. -1 with errno set when it cannot be made.
int create_temp(const fs::path& tmp, const Former& former) {
    return open_file(tmp, MAKE_NEW, former.mode < 0 ? 0666 : 0600);
}

// Keeping the owner works where the system allows it; the permissions always do.
std::optional<std::string> take_former_owner_and_mode(int fd, const Former& former,
                                                      const fs::path& file) {
#ifndef _WIN32
    if (former.mode < 0)
        return std::nullopt;
    if (::fchown(fd, former.uid, former.gid) != 0 && former.gid != ::getegid())
        (void)::fchown(fd, static_cast<uid_t>(-1), former.gid);
    if (::fchmod(fd, static_cast<mode_t>(former.mode)) != 0)
        return last_failure(file);
#else
    (void)fd;
    (void)former;
    (void)file;
#endif
    return std::nullopt;
}

// The whole text, or the first fail_after bytes of it and then a full disk.
std::optional<std::string> write_all(int fd, std::string_view text, std::size_t fail_after,
                                     const fs::path& file) {
    const std::size_t n = text.size() < fail_after ? text.size() : fail_after;
    for (std::size_t at = 0; at < n;) {
        const long wrote = write_file(fd, text.data() + at, n - at);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return last_failure(file);
        if (wrote == 0)
            return failure(EIO, file);
        at += static_cast<std::size_t>(wrote);
    }
    if (n < text.size())
        return failure(ENOSPC, file);
    return std::nullopt;
}

// On the disk before the rename, so a crash cannot leave the new name on empty content.
std::optional<std::string> sync_to_disk(int fd, const fs::path& file, int fault) {
    if (sync_file(fd) != 0)
        return last_failure(file);
    if (fault != 0)
        return failure(fault, file);
    return std::nullopt;
}

std::optional<std::string> rename_over(const fs::path& tmp, const fs::path& target,
                                       const fs::path& file) {
    std::error_code ec;
    fs::rename(tmp, target, ec);
    if (ec)
        return failure(ec, file);
    return std::nullopt;
}

} // namespace

// NAME.tmpPID-N beside the file: its PID tells a later sweep whether the save that made it
// can still be running.
fs::path temp_path(const fs::path& target, unsigned number) {
    return target.parent_path() / path_of_text(temp_stem(target) + std::to_string(process_id()) +
                                               "-" + std::to_string(number));
}

unsigned next_temp_number() {
    return temp_counter;
}

// Plain reads rather than a file stream: a stream sets up the C++ locale, which costs
// start-up time and memory for nothing here.
std::optional<std::string> read_whole_file(const fs::path& file, std::uint64_t max_bytes) {
    if (names_other_than_file(file))
        return std::nullopt;
    const int fd = open_file(file, READ_ONLY, 0);
    if (fd < 0)
        return std::nullopt;
    FileInfo info;
    if (!file_info(fd, info) || !info.regular || info.size > max_bytes) {
        close_file(fd);
        return std::nullopt;
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(info.size) + 1);
    constexpr std::size_t CHUNK = 64 * 1024;
    bool ok = true;
    for (;;) {
        const std::size_t at = text.size();
        text.resize(at + CHUNK);
        const long got = read_file(fd, text.data() + at, CHUNK);
        if (got < 0 && errno == EINTR) {
            text.resize(at);
            continue;
        }
        text.resize(at + (got > 0 ? static_cast<std::size_t>(got) : 0));
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        // A file that grows while it is read is held to the same ceiling.
        if (text.size() > max_bytes) {
            ok = false;
            break;
        }
    }
    close_file(fd);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<std::string> write_atomically(const fs::path& file, std::string_view text,
                                            const SaveFaults& faults,
                                            const BeforeReplace& before_replace) {
    if (auto error = make_folder(file.parent_path()))
        return error;
    std::string why;
    const auto target = real_target(file, why);
    if (!target)
        return why;
    const auto former = former_file(*target, file, why);
    if (!former)
        return why;

    const std::string stem = temp_stem(*target);
    fs::path tmp;
    int fd = -1;
    for (unsigned tries = 0; fd < 0 && tries < TEMP_TRIES; ++tries) {
        tmp = temp_path(*target, temp_counter++);
        fd = create_temp(tmp, *former);
        if (fd < 0 && errno != EEXIST)
            return last_failure(file);
    }
    if (fd < 0)
        return failure(EEXIST, tmp);
    auto error = take_former_owner_and_mode(fd, *former, file);
    if (!error)
        error = write_all(fd, text, faults.fail_after, file);
    if (!error)
        error = sync_to_disk(fd, file, faults.sync_error);
    if (close_file(fd) != 0 && !error)
        error = last_failure(file);
    if (!error && former->mode >= 0 && before_replace)
        error = before_replace(*target);
    if (!error)
        error = rename_over(tmp, *target, file);
    if (error) {
        std::error_code ec;
        fs::remove(tmp, ec);
        return error;
    }
    sweep_leftovers(target->parent_path(), stem);
    return std::nullopt;
}

namespace {

// Names taken by earlier kept files are passed over; past this many the folder is not one to
// fill further.
constexpr unsigned KEEP_TRIES = 1000;

// A copy of `bytes` under the new name `kept`: nothing on success, EEXIST in `err` where the
// name is taken.
std::optional<std::string> copy_new(const fs::path& kept, std::string_view bytes, int& err) {
    const int fd = open_file(kept, MAKE_NEW, 0600);
    if (fd < 0) {
        err = errno;
        return last_failure(kept);
    }
    auto error = write_all(fd, bytes, bytes.size(), kept);
    if (close_file(fd) != 0 && !error)
        error = last_failure(kept);
    if (error) {
        std::error_code ec;
        fs::remove(kept, ec);
    }
    return error;
}

} // namespace

std::optional<fs::path> keep_beside(const fs::path& former, std::string_view suffix,
                                    std::string& error) {
    const std::string name = path_text(former.filename()) + std::string(suffix);
    std::optional<std::string> bytes; // read only where no second name can be given
    for (unsigned n = 0; n < KEEP_TRIES; ++n) {
        const fs::path kept =
            former.parent_path() / path_of_text(n == 0 ? name : name + "." + std::to_string(n));
        std::error_code ec;
        if (fs::symlink_status(kept, ec).type() != fs::file_type::not_found)
            continue;
        fs::create_hard_link(former, kept, ec);
        if (!ec)
            return kept;
        if (fs::symlink_status(kept, ec).type() != fs::file_type::not_found)
            continue; // taken meanwhile
        if (!bytes)
            bytes = read_whole_file(former);
        if (!bytes) {
            error = "Could not keep the former file, which cannot be read: " + path_text(former);
            return std::nullopt;
        }
        int err = 0;
        const auto copy_error = copy_new(kept, *bytes, err);
        if (!copy_error)
            return kept;
        if (err != EEXIST) {
            error = "Could not keep the former file: " + *copy_error;
            return std::nullopt;
        }
    }
    error = "Could not keep the former file: " + failure(EEXIST, former.parent_path() / name);
    return std::nullopt;
}

} // namespace posquill::detail
