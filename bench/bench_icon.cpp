// posquill-bench-icon: how long the window takes to build with an icon file beside the
// settings, by what the file holds, against no file at all. Each case builds and shows the
// window several times and prints the median processor time. Run it by hand:
//   posquill-bench-icon [RUNS]   (default 7)
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <ctime>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "main_window.h"
#include "settings_file.h"

using namespace posquill;

namespace {

double cpu_ms() {
    timespec t{};
    // Processor time of the whole process, in milliseconds, so time spent waiting for events is
    // not counted.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Little-endian, low byte first: put(b, 0x0102, 2) appends 0x02 and then 0x01.
void put(QByteArray& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

QByteArray png(int side) {
    // A one-bit image of a single colour: the PNG stays small even at 4096 pixels a side, while
    // its header still gives the full size.
    QImage image(side, side, QImage::Format_Mono);
    image.fill(Qt::color1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An icon file of PNG images of the given sides.
QByteArray ico(const std::vector<int>& sides) {
    std::vector<QByteArray> images;
    for (int side : sides)
        images.push_back(png(side));
    QByteArray file;
    // Reserved 0, type 1 (icon), then the image count.
    put(file, 0, 2);
    put(file, 1, 2);
    put(file, static_cast<std::uint32_t>(sides.size()), 2);
    // Images begin right after the header and the 16-byte entries: three images start at byte 6 +
    // 48 = 54.
    auto offset = static_cast<std::uint32_t>(6 + 16 * sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) {
        // A side of 256 or more is listed as 0, the way the reader reads it, so a 4096 image is
        // listed as 0 and only its own PNG header gives its real size.
        const auto listed = static_cast<std::uint32_t>(sides[i] >= 256 ? 0 : sides[i]);
        put(file, listed, 1);
        put(file, listed, 1);
        // A colour count and reserved byte of 0, one plane, and 32 bits per pixel.
        put(file, 0, 2);
        put(file, 1, 2);
        put(file, 32, 2);
        put(file, static_cast<std::uint32_t>(images[i].size()), 4);
        put(file, offset, 4);
        // Each image follows the one before it, in the order the entries list them.
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const QByteArray& image : images)
        file.append(image);
    return file;
}

double median_start(const QByteArray* icon, int runs) {
    // Each case gets a fresh home folder, so the no-file case finds no icon left over from another
    // case.
    QTemporaryDir home_dir;
    const std::filesystem::path home(home_dir.path().toStdU16String());
    if (icon) {
        const std::filesystem::path path = icon_path(home);
        std::filesystem::create_directories(path.parent_path());
        QFile f(QString::fromStdU16String(path.u16string()));
        if (!f.open(QIODevice::WriteOnly) || f.write(*icon) != icon->size())
            std::fprintf(stderr, "cannot write the icon file\n");
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        Settings settings = DEFAULTS();
        const double start = cpu_ms();
        {
            // The window lives only inside this block: its build, its show and its first events
            // are timed, and its destruction is not.
            MainWindow window(settings, home, PrintHooks{});
            window.show();
            QCoreApplication::processEvents();
            times.push_back(cpu_ms() - start);
        }
        // Events the destroyed window leaves behind are handled here, outside the timed span.
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    // The median: with 7 runs, the fourth-smallest time.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // With no platform set, the offscreen one lets it run without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A count below 1, or one that does not parse, becomes 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QApplication app(argc, argv);
    struct Case {
        const char* name;
        QByteArray file;
    };
    const std::vector<Case> cases = {
        {"16, 32, 48", ico({16, 32, 48})},
        {"8 x 4096x4096", ico(std::vector<int>(8, 4096))},
        {"64 x 4096x4096", ico(std::vector<int>(64, 4096))},
    };
    // The first build pays one-time loading costs, and its time is discarded so that "none" is not
    // inflated.
    median_start(nullptr, 1); // warm-up: fonts, style, plugins
    const double none = median_start(nullptr, runs);
    std::printf("%-18s %10s %8s %10s\n", "icon file", "file KB", "CPU ms", "vs none");
    std::printf("%-18s %10s %8.1f %10s\n", "none", "-", none, "1.00");
    for (const Case& c : cases) {
        const double t = median_start(&c.file, runs);
        // "vs none" is the case's median over the no-file median; 1.10 means a tenth slower.
        std::printf("%-18s %10.0f %8.1f %10.2f\n", c.name, c.file.size() / 1024.0, t, t / none);
        std::fflush(stdout);
    }
    return 0;
}
