// Reading the settings file whole and replacing it without ever leaving half of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace posquill::detail {

// No settings file comes near this size; a larger file is not read, and a save leaves it be.
inline constexpr std::uint64_t MAX_FILE_BYTES = 256ull * 1024 * 1024;

// The file's bytes; nothing where it is missing, is not a regular file (a folder, a pipe, a
// device, a socket, or a link to one), is larger than `max_bytes` or cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file,
                                           std::uint64_t max_bytes = MAX_FILE_BYTES);

// Faults a test can have a save meet.
struct SaveFaults {
    std::size_t fail_after = std::numeric_limits<std::size_t>::max(); // then a full disk
    int sync_error = 0; // the sync to disk fails with this errno
};

// Called with the file a save is about to replace (the target of a link), once the new text is
// safely on disk; an answer stops the save with that failure.
using BeforeReplace =
    std::function<std::optional<std::string>(const std::filesystem::path& former)>;

// Writes through a temporary file in the same folder and renames it over `file`, so a
// failure at any point leaves the former file whole. Refuses to replace anything but a
// regular file of at most MAX_FILE_BYTES. Returns the system's description of a failure.
std::optional<std::string> write_atomically(const std::filesystem::path& file,
                                            std::string_view text, const SaveFaults& faults = {},
                                            const BeforeReplace& before_replace = {});

// Keeps `former` beside it as NAME`suffix`, or NAME`suffix`.1, .2, ... where that name is
// taken, never in place of anything: as a second name of the same file where the file system
// allows it (so a file nobody may read is kept too), else as a copy. The kept path, or
// nothing with `error` set.
std::optional<std::filesystem::path> keep_beside(const std::filesystem::path& former,
                                                 std::string_view suffix, std::string& error);

// The temporary file a save of `target` makes under `number`, and the number the next save
// in this process tries first.
std::filesystem::path temp_path(const std::filesystem::path& target, unsigned number);
unsigned next_temp_number();

} // namespace posquill::detail
