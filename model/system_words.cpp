// The system's words for a failure: strerror's on POSIX, FormatMessageW's on Windows.
#include "system_words.h"

#include <cerrno>

#ifdef _WIN32
#include <cstdlib>
#include <windows.h>

#include "utf16.h"
#endif

namespace posquill::detail {

std::string path_text(const std::filesystem::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

std::filesystem::path path_of_text(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32

namespace {

// The Windows error code of the same meaning as an errno value; 0 where there is none.
DWORD windows_code(int errno_value) {
    switch (errno_value) {
    case EACCES:
    case EPERM:
    case EISDIR: // what Windows itself answers when a folder is opened as a file
        return ERROR_ACCESS_DENIED;
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
        return ERROR_BUSY;
    case EIO:
        return ERROR_WRITE_FAULT;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    default:
        return 0;
    }
}

// Windows' message for a code, in the user's language, without its line break and final full
// stop, so the path can follow a colon as on POSIX.
std::string windows_words(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    if (n == 0 || !buffer)
        return "Windows error " + std::to_string(code);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), n);
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' '))
        text.pop_back();
    if (!text.empty() && text.back() == u'.')
        text.pop_back();
    return utf16_to_utf8(text);
}

std::string errno_words(int errno_value) {
    const DWORD code = windows_code(errno_value);
    return code != 0 ? windows_words(code) : std::generic_category().message(errno_value);
}

} // namespace

std::string last_failure(const std::filesystem::path& p) {
    const int err = errno;
    const unsigned long code = _doserrno;
    return (code != 0 ? windows_words(code) : errno_words(err)) + ": " + path_text(p);
}

std::string failure(int errno_value, const std::filesystem::path& p) {
    return errno_words(errno_value) + ": " + path_text(p);
}

std::string failure(const std::error_code& ec, const std::filesystem::path& p) {
    if (ec.category() == std::system_category())
        return windows_words(static_cast<DWORD>(ec.value())) + ": " + path_text(p);
    return errno_words(ec.value()) + ": " + path_text(p);
}

#else

std::string last_failure(const std::filesystem::path& p) {
    return failure(errno, p);
}

std::string failure(int errno_value, const std::filesystem::path& p) {
    return std::generic_category().message(errno_value) + ": " + path_text(p);
}

std::string failure(const std::error_code& ec, const std::filesystem::path& p) {
    return ec.message() + ": " + path_text(p);
}

#endif

} // namespace posquill::detail
