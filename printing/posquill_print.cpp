// posquill-print SETTINGS_FILE PRINTER_NAME: prints the settings' selected envelope on a printer
// through the same command as the window's PRINT ENVELOPE button, with its words: the status
// line's text and exit code 0, or the error dialog's text and exit code 1 (2: wrong arguments).
// Windows prints through its spooler, other systems through CUPS.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "print_command.h"
#include "settings_file.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "utf16.h"
#else
#include "page_pdf.h"
#endif

namespace {

using Say = std::function<void(const std::string&)>;

// The window starts from the factory values where its settings file is missing; the tool is
// told which file to print, so one it cannot read is refused rather than printed as factory.
std::optional<std::string> unreadable(const std::filesystem::path& path) {
    std::error_code ec;
    std::string why;
    if (!std::filesystem::exists(path, ec))
        why = ec ? ec.message() : "it does not exist";
    else if (std::filesystem::is_directory(path, ec))
        why = "it is a folder";
    else if (std::ifstream in(path, std::ios::binary); !in)
        why = std::generic_category().message(errno);
    else
        return std::nullopt;
    const std::u8string name = path.u8string();
    return "The settings file " + std::string(name.begin(), name.end()) +
           " cannot be read: " + why + ".";
}

int print_tool(int argc, const std::filesystem::path& settings_path, const std::string& printer,
               posquill::PageRenderer* pages, const Say& say) {
    using namespace posquill;
    if (argc != 3) {
        say("usage: posquill-print SETTINGS_FILE PRINTER_NAME");
        return 2;
    }
    if (auto why = unreadable(settings_path)) {
        say("Print failed:\n" + *why);
        return 1;
    }
    const Settings settings = load_settings(settings_path);
    SystemPrinting printing = make_system_printing(pages);
    const PrintReply reply = print_shown(printing.system.get(), printing.unavailable, [&] {
        return ShownEnvelope{settings.block(settings.envelope), find_envelope(settings.envelope),
                             printer};
    });
    say(reply.text);
    return reply.sent ? 0 : 1;
}

void say_plain(const std::string& text) {
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

#ifdef _WIN32

namespace {

// A console is written in UTF-16, since its code page is seldom UTF-8 and a localised system
// message or a printer's name would come out garbled; a pipe or a file gets UTF-8.
void say(const std::string& text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || !out || !GetConsoleMode(out, &mode)) {
        say_plain(text);
        return;
    }
    std::u16string wide = posquill::utf8_to_utf16(text + "\n");
    std::size_t at = 0;
    while (at < wide.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 4096));
        DWORD written = 0;
        if (!WriteConsoleW(out, wide.data() + at, chunk, &written, nullptr) || written == 0)
            break;
        at += written;
    }
}

std::string utf8(const wchar_t* w) {
    return posquill::utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(w), std::wcslen(w)));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return print_tool(argc, {}, {}, nullptr, say);
    return print_tool(argc, std::filesystem::path(argv[1]), utf8(argv[2]), nullptr, say);
}

#else

int main(int argc, char** argv) {
    if (argc != 3)
        return print_tool(argc, {}, {}, nullptr, say_plain);
    const auto pages = posquill::make_pdf_page_renderer();
    return print_tool(argc, std::filesystem::path(argv[1]), argv[2], pages.get(), say_plain);
}

#endif
