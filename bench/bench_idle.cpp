// posquill-bench-idle: the processor time the idle window uses with the cursor in an address
// box, by what the box holds. Each case opens the window, puts the focus in the From box at
// the end of its text and then leaves the program alone for a few seconds. Run it by hand:
//   posquill-bench-idle [SECONDS]   (default 10)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <ctime>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_texts.h"
#include "main_window.h"
#include "settings_file.h"

using namespace posquill;
using posquill::bench::one_long_line;

namespace {

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The event loop as the program runs it, sleeping until something happens.
void run_loop_for(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The process's resident memory now, in MB.
double resident_mb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

void idle_case(const char* name, const std::string& from_text, double seconds) {
    QTemporaryDir home_dir;
    const std::filesystem::path home(home_dir.path().toStdU16String());
    Settings settings = DEFAULTS();
    settings.block(ENVELOPES[0].label)->from_text = from_text;
    MainWindow window(settings, home, PrintHooks{});
    window.show();
    window.activateWindow();
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("txt_from"));
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    // Settle first: the showing and the first layout are not idle time.
    run_loop_for(2.0);

    const double cpu_start = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    run_loop_for(seconds);
    const double cpu = cpu_seconds() - cpu_start;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("%-12s %8.1f %10.3f %9.1f%% %12.0f  %s\n", name, elapsed, cpu,
                100.0 * cpu / elapsed, resident_mb(), box->hasFocus() ? "" : "(focus lost)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QApplication app(argc, argv);
    std::printf("%-12s %8s %10s %10s %12s\n", "From box", "wall s", "CPU s", "of a core",
                "resident MB");
    idle_case("factory", DEFAULTS().blocks.front().second.from_text, seconds);
    idle_case("line-1MB", one_long_line(1'000'000), seconds);
    return 0;
}
