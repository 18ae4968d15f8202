// Writing a file so that a failure at any point leaves the former file whole.
#include "settings_file_detail.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace posquill::detail {

namespace {

std::string path_text(const fs::path& p) {
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

void write_error(std::string& error, int err, const fs::path& p) {
    error = std::generic_category().message(err) + ": " + path_text(p);
}

} // namespace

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

} // namespace posquill::detail
