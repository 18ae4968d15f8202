// A file operation's failure in the system's own words, with the path it concerns: the C
// library's words on POSIX ("Permission denied: /home/ann/..."), on Windows the message
// Windows has for its error code ("Access is denied: C:\Users\Ann\...").
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace posquill::detail {

// The path as UTF-8, as the window shows it.
std::string path_text(const std::filesystem::path& p);
// A path from UTF-8 text, on every system (what std::filesystem::u8path did before C++20
// deprecated it).
std::filesystem::path path_of_text(const std::string& text);

// The failure of the C library call just made (errno; on Windows, the Windows error code
// the C library kept of it, where it kept one).
std::string last_failure(const std::filesystem::path& p);
// A failure named by its errno value, such as a disk found full or a folder in a file's place.
std::string failure(int errno_value, const std::filesystem::path& p);
// A failure a std::filesystem operation reported.
std::string failure(const std::error_code& ec, const std::filesystem::path& p);

} // namespace posquill::detail
