// posquill-bench-idle: the processor time the idle window uses with the cursor in a control,
// by what the control holds. Each case opens the window, puts the focus in one control (an
// address box at the end of its text, an entry or a combo box's field where setting its text
// left the cursor) and then leaves the program alone for a few seconds. Run it by hand:
//   posquill-bench-idle [SECONDS]   (default 10)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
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

// Which control has the focus, and the text it holds.
struct IdleCase {
    const char* name;
    const char* control; // an object name
    std::string text;
};

void idle_case(const IdleCase& c, double seconds) {
    QTemporaryDir home_dir;
    const std::filesystem::path home(home_dir.path().toStdU16String());
    Settings settings = DEFAULTS();
    const std::string control = c.control;
    Block& block = *settings.block(ENVELOPES[0].label);
    if (control == "txt_from")
        block.from_text = c.text;
    else if (control == "cb_printer")
        settings.printer = c.text;
    else if (control == "cb_font")
        block.font = c.text;
    MainWindow window(settings, home, PrintHooks{});
    window.show();
    window.activateWindow();
    auto* widget = window.findChild<QWidget*>(QLatin1String(c.control));
    if (auto* entry = qobject_cast<QLineEdit*>(widget)) // a number field takes it as typed
        entry->setText(QString::fromStdString(c.text));
    widget->setFocus();
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
        box->moveCursor(QTextCursor::End);
    // Settle first: the showing and the first layout are not idle time.
    run_loop_for(2.0);

    const double cpu_start = cpu_seconds();
    QElapsedTimer wall;
    wall.start();
    run_loop_for(seconds);
    const double cpu = cpu_seconds() - cpu_start;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    QWidget* focus = QApplication::focusWidget();
    const bool kept = focus == widget || (focus && focus->parentWidget() == widget);
    std::printf("%-20s %8.1f %10.3f %9.1f%% %12.0f  %s\n", c.name, elapsed, cpu,
                100.0 * cpu / elapsed, resident_mb(), kept ? "" : "(focus lost)");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QApplication app(argc, argv);
    std::printf("%-20s %8s %10s %10s %12s\n", "focused control", "wall s", "CPU s", "of a core",
                "resident MB");
    const std::string mb = one_long_line(1'000'000);
    const std::string digits(1'000'000, '7');
    const IdleCase cases[] = {
        {"From box factory", "txt_from", DEFAULTS().blocks.front().second.from_text},
        {"From box line-1MB", "txt_from", mb},
        {"printer factory", "cb_printer", ""},
        {"printer line-1MB", "cb_printer", mb},
        {"font line-1MB", "cb_font", mb},
        {"From size factory", "from_size", "10"},
        {"From size 1MB", "from_size", digits},
        {"To Y 1MB", "to_y", mb},
    };
    for (const IdleCase& c : cases)
        idle_case(c, seconds);
    return 0;
}
