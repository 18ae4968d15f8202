// Benchmarks of the preview: a redraw as a key release triggers it, a drag step, and the
// cost of painting an empty canvas for comparison. Those painting into an image paint the
// whole canvas; the "shown" and "in_window" ones paint through the offscreen window
// system, only what the canvas asked to update.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "preview_canvas.h"

#ifdef POSQUILL_BENCH_WINDOW
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include "form.h"
#include "main_window.h"
#endif

using namespace posquill;

namespace {

const Envelope& ten() {
    return ENVELOPES[0];
}

QImage target() {
    return QImage(875, 391, QImage::Format_ARGB32_Premultiplied);
}

// A press or a move with the left button held at (x, y), delivered as the window system
// delivers it.
void mouse(QWidget& w, QEvent::Type type, int x, int y) {
    const QPointF at(x, y);
    QMouseEvent event(type, at, w.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

// The painting that follows every redraw: the whole canvas into an offscreen image.
void paint(PreviewCanvas& canvas, QImage& img) {
    canvas.render(&img);
    benchmark::DoNotOptimize(img.constBits());
}

void BM_paint_empty_canvas(benchmark::State& state) {
    PreviewCanvas canvas;
    canvas.setFixedSize(875, 391);
    QImage img = target();
    for (auto _ : state)
        paint(canvas, img);
}
BENCHMARK(BM_paint_empty_canvas);

void BM_redraw_and_paint(benchmark::State& state) {
    PreviewCanvas canvas;
    const Block block = default_block(ten().label);
    QImage img = target();
    for (auto _ : state) {
        canvas.draw(block, ten());
        paint(canvas, img);
    }
}
BENCHMARK(BM_redraw_and_paint);

void BM_drag_step_and_paint(benchmark::State& state) {
    PreviewCanvas canvas;
    canvas.draw(default_block(ten().label), ten());
    mouse(canvas, QEvent::MouseButtonPress, 40, 40);
    QImage img = target();
    int x = 40;
    for (auto _ : state) {
        x = x == 40 ? 41 : 40;
        mouse(canvas, QEvent::MouseMove, x, 40);
        paint(canvas, img);
    }
}
BENCHMARK(BM_drag_step_and_paint);

// Edge inputs: ten thousand lines (only the few that show are laid out) and a size of
// two billion points (drawn at the largest drawn size).
enum class Extreme { ten_thousand_lines, huge_font };

void BM_redraw_extreme(benchmark::State& state, Extreme kind) {
    Block block = default_block(ten().label);
    if (kind == Extreme::ten_thousand_lines) {
        std::string many;
        for (int i = 0; i < 10000; ++i)
            many += "line " + std::to_string(i) + '\n';
        block.from_text = many;
        block.to_text = many;
    } else {
        block.from_size = std::int64_t{2'000'000'000};
        block.to_size = std::int64_t{2'000'000'000};
    }
    PreviewCanvas canvas;
    QImage img = target();
    for (auto _ : state) {
        canvas.draw(block, ten());
        paint(canvas, img);
    }
}
BENCHMARK_CAPTURE(BM_redraw_extreme, ten_thousand_lines, Extreme::ten_thousand_lines);
BENCHMARK_CAPTURE(BM_redraw_extreme, huge_font, Extreme::huge_font);

// A keystroke that changes one line: the other lines keep their shaping.
void BM_redraw_typed_and_paint(benchmark::State& state) {
    PreviewCanvas canvas;
    Block typed[2] = {default_block(ten().label), default_block(ten().label)};
    typed[1].to_text += "x";
    QImage img = target();
    int i = 0;
    for (auto _ : state) {
        canvas.draw(typed[i ^= 1], ten());
        paint(canvas, img);
    }
}
BENCHMARK(BM_redraw_typed_and_paint);

// Shown on the offscreen screen, the canvas paints through the window system the way it
// does on a desktop: only the region it asked to be updated.
void show(QWidget& w) {
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed())
        QApplication::processEvents();
    QApplication::processEvents();
}

void BM_paint_shown_canvas(benchmark::State& state) {
    PreviewCanvas canvas;
    canvas.setFixedSize(875, 391);
    show(canvas);
    for (auto _ : state) {
        canvas.update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_paint_shown_canvas);

void BM_drag_step_shown(benchmark::State& state) {
    PreviewCanvas canvas;
    canvas.draw(default_block(ten().label), ten());
    show(canvas);
    mouse(canvas, QEvent::MouseButtonPress, 40, 40);
    int x = 40;
    for (auto _ : state) {
        x = x == 40 ? 41 : 40;
        mouse(canvas, QEvent::MouseMove, x, 40);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_drag_step_shown);

// A keystroke on the shown canvas: the redraw with one line changed, then the paint of
// what it asked to update.
void BM_redraw_typed_shown(benchmark::State& state) {
    PreviewCanvas canvas;
    Block typed[2] = {default_block(ten().label), default_block(ten().label)};
    typed[1].to_text += "x";
    canvas.draw(typed[0], ten());
    show(canvas);
    int i = 0;
    for (auto _ : state) {
        canvas.draw(typed[i ^= 1], ten());
        QApplication::processEvents();
    }
}
BENCHMARK(BM_redraw_typed_shown);

#ifdef POSQUILL_BENCH_WINDOW
// The form's own gather, on the strings the form holds, then the redraw.
void BM_gather_form_redraw_and_paint(benchmark::State& state) {
    PreviewCanvas canvas;
    Block block = default_block(ten().label);
    const Form form = push_form(block);
    QImage img = target();
    for (auto _ : state) {
        gather_form(form, block);
        canvas.draw(block, ten());
        paint(canvas, img);
    }
}
BENCHMARK(BM_gather_form_redraw_and_paint);

// The whole way: a key release in the From box of the shown window, which gathers the
// form from its widgets, redraws and follows the content's size; then the window
// system paints what changed. The key typed before each release (untimed) adds or
// removes an "x" at the end of the first line, so every release has a change to show.
void BM_key_release_in_window(benchmark::State& state) {
    QTemporaryDir home;
    Settings settings = DEFAULTS();
    MainWindow window(settings, home.path().toStdString(), PrintHooks{});
    show(window);
    auto* box = window.findChild<QPlainTextEdit*>(QStringLiteral("txt_from"));
    QTextCursor cursor(box->document());
    cursor.movePosition(QTextCursor::EndOfBlock);
    bool typed = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (typed)
            cursor.deletePreviousChar();
        else
            cursor.insertText(QStringLiteral("x"));
        typed = !typed;
        QApplication::processEvents();
        state.ResumeTiming();
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(box, &release);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_key_release_in_window);

// The same window's canvas painted with nothing changed: the baseline for the above.
void BM_paint_canvas_in_window(benchmark::State& state) {
    QTemporaryDir home;
    Settings settings = DEFAULTS();
    MainWindow window(settings, home.path().toStdString(), PrintHooks{});
    show(window);
    auto* canvas = window.findChild<QWidget*>(QStringLiteral("canvas"));
    for (auto _ : state) {
        canvas->update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_paint_canvas_in_window);
#endif

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One run per benchmark says little on a shared machine: repeat each and report the
    // median with the mean and spread, unless the command line asks for something else.
    std::vector<char*> args(argv, argv + argc);
    std::string name = "posquill-bench";
    if (args.empty())
        args.push_back(name.data());
    std::string repetitions = "--benchmark_repetitions=10";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    auto given = [&](std::string_view flag) {
        return std::any_of(args.begin() + 1, args.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(flag); });
    };
    if (!given("--benchmark_repetitions"))
        args.insert(args.begin() + 1, repetitions.data());
    if (!given("--benchmark_report_aggregates_only") &&
        !given("--benchmark_display_aggregates_only"))
        args.insert(args.begin() + 1, aggregates.data());
    int bench_argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&bench_argc, args.data());
    QApplication app(bench_argc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
