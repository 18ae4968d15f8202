// posquill-print SETTINGS_FILE PRINTER_NAME: prints the settings' selected envelope on a printer
// exactly as the window's PRINT ENVELOPE button does, for checking the real spooler path.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>

#include "print_job.h"
#include "settings_file.h"
#include "system_print_api.h"
#include "utf16.h"

namespace {

// A console is written in UTF-16, since its code page is seldom UTF-8 and a localised system
// message or a printer's name would come out garbled; a pipe or a file gets UTF-8.
void say(const std::string& text) {
    const std::string line = text + "\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != INVALID_HANDLE_VALUE && out && GetConsoleMode(out, &mode)) {
        std::u16string wide = posquill::utf8_to_utf16(line);
        std::size_t at = 0;
        while (at < wide.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 4096));
            DWORD written = 0;
            if (!WriteConsoleW(out, wide.data() + at, chunk, &written, nullptr) || written == 0)
                break;
            at += written;
        }
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string utf8(const wchar_t* w) {
    return posquill::utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(w), std::wcslen(w)));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace posquill;
    if (argc != 3) {
        say("usage: posquill-print SETTINGS_FILE PRINTER_NAME");
        return 2;
    }
    const Settings settings = load_settings(std::filesystem::path(argv[1]));
    const std::string printer = utf8(argv[2]);

    auto api = make_system_print_api();
    if (!api) {
        say("Windows printing is not available.");
        return 1;
    }
    const Envelope* env = find_envelope(settings.envelope);
    const Block* block = settings.block(settings.envelope);
    if (!env || !block) {
        say("The settings name no known envelope.");
        return 1;
    }
    if (printer.empty()) {
        say("No printer selected.");
        return 1;
    }
    if (auto failure = print_job(*api, *block, *env, printer)) {
        say("Print failed:\n" + *failure);
        return 1;
    }
    say("Sent to printer: " + printer);
    return 0;
}
