// posquill-bench-input: how the window copes with huge addresses. Each case writes a
// settings file, then in a process of its own loads it, opens the window, types into the
// From box and prints the times and the process's peak memory.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_texts.h"
#include "main_window.h"
#include "preview_canvas.h"
#include "settings_file.h"

using namespace posquill;
using posquill::bench::one_long_line;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Case {
    const char* name;
    std::function<std::string()> from_text;
};

std::string many_lines(int lines) {
    std::string s;
    s.reserve(static_cast<std::size_t>(lines) * 50);
    char line[64];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line, "%07d Long Street, Suite 42, Fernhollow ST 00000\n", i);
        s += line;
    }
    return s;
}

std::string words(std::size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += "lorem ipsum dolor sit amet ";
    return s;
}

// One letter carrying `marks` combining acute accents (U+0301): a single character cluster
// millions of bytes long.
std::string marks_on_a_letter(std::size_t marks) {
    std::string s = "a";
    s.reserve(1 + 2 * marks);
    for (std::size_t i = 0; i < marks; ++i)
        s += "\xcc\x81";
    return s;
}

// The same with the marks drawn at random from fifteen common ones, so that no two
// stretches of the cluster are the same text.
std::string mixed_marks_on_a_letter(std::size_t marks) {
    static constexpr unsigned common[] = {0x300, 0x301, 0x302, 0x303, 0x304, 0x306, 0x307, 0x308,
                                          0x30a, 0x30b, 0x30c, 0x323, 0x327, 0x328, 0x331};
    std::string s = "a";
    s.reserve(1 + 2 * marks);
    unsigned state = 1;
    for (std::size_t i = 0; i < marks; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned mark = common[(state >> 16) % std::size(common)];
        s += static_cast<char>(0xc0 | (mark >> 6));
        s += static_cast<char>(0x80 | (mark & 0x3f));
    }
    return s;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"line-1MB", [] { return one_long_line(1'000'000); }},
        {"words-1MB", [] { return words(1'000'000); }},
        {"lines-50MB", [] { return many_lines(1'000'000); }},
        {"marks-100k", [] { return marks_on_a_letter(100'000); }},
        {"marks-500k", [] { return marks_on_a_letter(500'000); }},
        {"mixed-500k", [] { return mixed_marks_on_a_letter(500'000); }},
    };
    return all;
}

struct Times {
    std::vector<double> ms;
    void add(double t) { ms.push_back(t); }
    double median() {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// A click into the box's text, as the user's first step before typing.
void click(QWidget* box) {
    auto* area = static_cast<QPlainTextEdit*>(box)->viewport();
    const QPointF at(10, 5);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(area, &event);
    }
}

void send_key(QWidget* to, QEvent::Type type, int key, const QString& text = {}) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &event);
}

// Runs in a child process so its peak memory is its own.
int run_case(const Case& c, int argc, char** argv) {
    QTemporaryDir home_dir;
    const std::filesystem::path home(home_dir.path().toStdU16String());
    {
        Settings s = DEFAULTS();
        s.block(ENVELOPES[0].label)->from_text = c.from_text();
        if (auto failure = save_settings_file(settings_file(home), s)) {
            std::fprintf(stderr, "%s\n", failure->c_str());
            return 1;
        }
    }
    const double file_mb =
        static_cast<double>(std::filesystem::file_size(settings_file(home))) / 1e6;

    QApplication app(argc, argv);
    const auto start = Clock::now();
    Settings settings = load_settings(settings_file(home));
    MainWindow window(settings, home, PrintHooks{});
    window.show();
    QApplication::processEvents();
    window.repaint();
    const double open_ms = ms_since(start);
    const double open_peak = peak_mb();

    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("txt_from"));
    auto* canvas = window.findChild<QWidget*>(QStringLiteral("canvas"));
    auto t_click = Clock::now();
    click(box);
    window.repaint();
    const double click_ms = ms_since(t_click);
    Times typed, released, arrow;
    // A case that takes minutes to open is typed into once.
    const int rounds = open_ms > 60000 ? 1 : 5;
    for (int i = 0; i < rounds; ++i) {
        auto t = Clock::now();
        send_key(box, QEvent::KeyPress, Qt::Key_X, QStringLiteral("x"));
        window.repaint();
        typed.add(ms_since(t));
        t = Clock::now();
        send_key(box, QEvent::KeyRelease, Qt::Key_X, QStringLiteral("x"));
        canvas->repaint();
        released.add(ms_since(t));
        send_key(box, QEvent::KeyPress, Qt::Key_Right);
        window.repaint();
        t = Clock::now();
        send_key(box, QEvent::KeyRelease, Qt::Key_Right);
        canvas->repaint();
        arrow.add(ms_since(t));
    }
    // A press and release on the From address in the preview: the press picks the nearest
    // item, measuring the lines near it.
    // The window may be too narrow for the whole picture, which is then scaled down.
    const QSize full = canvas->sizeHint();
    const double zoom = std::min(
        {1.0, double(canvas->width()) / full.width(), double(canvas->height()) / full.height()});
    const QPointF at = QPointF(36, 40) * zoom; // the From's first line, near its start
    const auto t_drag = Clock::now();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    const double drag_ms = ms_since(t_drag);
    std::printf("%-11s %9.1f %9.0f %12.1f %12.1f %12.1f %12.1f %11.0f %7.1fx\n", c.name, file_mb,
                open_ms, typed.median(), typed.max(), released.median(), released.max(), peak_mb(),
                peak_mb() / file_mb);
    std::printf("%-11s %9s %9.0f %12.1f %12s %12.1f %12.1f %11.0f  (click; preview press; "
                "arrow key; peak at open)\n",
                "", "", click_ms, drag_ms, "", arrow.median(), arrow.max(), open_peak);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::string_view> wanted(argv + 1, argv + argc);
    // --in-process runs the cases in this process, one after another, for a profiler that
    // does not follow a fork (their peak memory figures then add up).
    const auto in_process = std::find(wanted.begin(), wanted.end(), "--in-process");
    const bool fork_each = in_process == wanted.end();
    if (!fork_each)
        wanted.erase(in_process);
    std::printf("%-11s %9s %9s %12s %12s %12s %12s %11s %8s\n", "case", "file MB", "open ms",
                "press ms med", "press ms max", "release med", "release max", "peak MB", "x file");
    std::fflush(stdout);
    for (const Case& c : cases()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end())
            continue;
        if (!fork_each) {
            run_case(c, 1, argv);
            continue;
        }
        const pid_t child = fork();
        if (child == 0)
            _exit(run_case(c, 1, argv));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-11s failed\n", c.name);
    }
    return 0;
}
