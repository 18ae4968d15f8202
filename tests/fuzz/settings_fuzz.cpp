// For any bytes: loading never crashes, and what it loads saves, loads and saves again
// to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const posquill::Settings loaded = posquill::parse_settings(text);
    const std::string first = posquill::settings_to_text(loaded);
    const posquill::Settings again = posquill::parse_settings(first);
    if (!(again == loaded))
        std::abort();
    if (posquill::settings_to_text(again) != first)
        std::abort();
    return 0;
}
