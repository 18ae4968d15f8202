// preview-print-check SETTINGS PAGE.png DPI [PREVIEW.png [FAMILY]]: draws the preview of the
// settings' envelope and compares each address line's ink with the same line on a printed page
// rendered at 90 pixels to the inch (the page's top-left corner is the envelope's). Each
// edge must agree within one preview pixel, beyond what the printer's own cut of the em
// and the line step to whole device pixels (at DPI) moves it, rounded up to whole pixels
// as ink edges are. Prints what it measured. FAMILY stands in for the settings' font where
// this platform knows the printer's font under another name (Qt's offscreen platform on
// Windows knows Wine's Liberation Sans only as that, where Wine's GDI maps Arial to it).
#include <QApplication>
#include <QImage>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "preview_canvas.h"
#include "settings_file.h"
#include "text_lines.h"

using namespace posquill;

namespace {

struct Ink {
    int left = 0, top = 0, right = -1, bottom = -1; // right < left: none
    bool empty() const { return right < left; }
};

// Dark pixels of `img` within the rectangle, in that image's coordinates.
Ink ink_in(const QImage& img, int x0, int y0, int x1, int y1) {
    Ink box{x1, y1, x0 - 1, y0 - 1};
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, img.width() - 1), y1 = std::min(y1, img.height() - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

const char* side_name(FieldSide side) {
    return side == FieldSide::from ? "from" : "to";
}

// The preview's shot and the printed page, where the addresses are looked for in them
// (inside the envelope's outline), and what the comparison found so far.
struct Check {
    QImage shot;
    QImage page;
    double dpi;
    int inner_right;
    int inner_bottom;
    int failures = 0;
    int lines_seen = 0;
    double worst = 0;
};

// An address's lines that show, with their tops in the preview.
struct ShownLines {
    std::vector<std::string_view> lines;
    std::vector<std::size_t> shown; // the indices of those not empty
    std::vector<double> tops;       // of the shown ones
};

ShownLines shown_lines(const TextItem& item, const FontLines& font) {
    ShownLines s{split_lines(item.text), {}, {}};
    for (std::size_t i = 0; i < s.lines.size(); ++i)
        if (!s.lines[i].empty()) {
            s.shown.push_back(i);
            s.tops.push_back(item.y + double(i) * font.line_spacing());
        }
    return s;
}

// Where an image's lines are cut apart: at the emptiest row between their middles, so a
// descender of one line and an accent of the next never count for the other. (dx, dy) is
// where the image's corner lies in the preview.
std::vector<int> line_cuts(const QImage& img, int dx, int dy, const std::vector<double>& tops,
                           double em, int x0, const Check& c) {
    std::vector<int> at{std::max(12, int(tops.front() - 0.5 * em))};
    for (std::size_t k = 0; k + 1 < tops.size(); ++k) {
        const int a = int(tops[k] + 0.6 * em);
        const int b = int(tops[k + 1] + 0.6 * em);
        int best = a, least = INT32_MAX;
        for (int y = a; y <= b; ++y) {
            int n = 0;
            for (int x = x0; x <= c.inner_right; ++x)
                n += qGray(img.pixel(std::clamp(x - dx, 0, img.width() - 1),
                                     std::clamp(y - dy, 0, img.height() - 1))) < 128;
            if (n < least)
                least = n, best = y;
        }
        at.push_back(best);
    }
    at.push_back(std::min(c.inner_bottom, int(tops.back() + 1.5 * em)));
    return at;
}

// Each shown line of the address: its ink in the preview against its ink on the page.
void compare_address(const TextItem& item, Check& c) {
    const FontLines font(item);
    const double em = item.em;
    // What the printer makes of the em and the line step, in preview pixels.
    const double pt = em * 72 / SCALE;
    const double print_em = std::trunc(pt * c.dpi / 72) * SCALE / c.dpi;
    const double print_step = std::trunc(std::trunc(pt * c.dpi / 72) * LINE_STEP) * SCALE / c.dpi;
    const ShownLines s = shown_lines(item, font);
    if (s.shown.empty())
        return;
    const int x0 = std::max(12, int(std::floor(item.x - em)));
    const std::vector<int> shown_cuts = line_cuts(c.shot, 0, 0, s.tops, em, x0, c);
    const std::vector<int> page_cuts = line_cuts(c.page, MARGIN, MARGIN, s.tops, em, x0, c);
    for (std::size_t k = 0; k < s.shown.size(); ++k) {
        const std::size_t i = s.shown[k];
        const Ink shown = ink_in(c.shot, x0, shown_cuts[k], c.inner_right, shown_cuts[k + 1] - 1);
        const Ink printed = ink_in(c.page, x0 - MARGIN, page_cuts[k] - MARGIN,
                                   c.inner_right - MARGIN, page_cuts[k + 1] - 1 - MARGIN);
        ++c.lines_seen;
        if (shown.empty() || printed.empty()) {
            std::printf("%s line %zu: no ink (%s)\n", side_name(item.side), i,
                        shown.empty() ? "preview" : "page");
            ++c.failures;
            continue;
        }
        const double width_em = font.visible_width(s.lines[i]) / em;
        const double step_cut = std::abs(print_step - LINE_STEP * em);
        // Ink edges are whole pixels: a place off by 1.3 pixels can show as 2.
        const double allow_v = std::ceil(1 + double(i + 1) * step_cut + std::abs(print_em - em));
        const double allow_h = std::ceil(1 + width_em * std::abs(print_em - em));
        const double d[] = {double(std::abs(shown.left - (printed.left + MARGIN))),
                            double(std::abs(shown.top - (printed.top + MARGIN))),
                            double(std::abs(shown.right - (printed.right + MARGIN))),
                            double(std::abs(shown.bottom - (printed.bottom + MARGIN)))};
        const bool ok = d[0] <= allow_h && d[1] <= allow_v && d[2] <= allow_h && d[3] <= allow_v;
        c.failures += ok ? 0 : 1;
        for (double v : d)
            c.worst = std::max(c.worst, v);
        std::printf("%s line %zu: preview ink (%d,%d)-(%d,%d), page (%d,%d)-(%d,%d); off by "
                    "%.0f %.0f %.0f %.0f px (allowed %.0f across, %.0f down)%s\n",
                    side_name(item.side), i, shown.left, shown.top, shown.right, shown.bottom,
                    printed.left + MARGIN, printed.top + MARGIN, printed.right + MARGIN,
                    printed.bottom + MARGIN, d[0], d[1], d[2], d[3], allow_h, allow_v,
                    ok ? "" : "  FAIL");
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr,
                     "usage: preview-print-check SETTINGS PAGE.png DPI [PREVIEW.png [FAMILY]]\n");
        return 2;
    }
    const Settings settings = load_settings(std::filesystem::path(args[1].toStdWString()));
    const Envelope* env = find_envelope(settings.envelope);
    const Block* stored = settings.block(settings.envelope);
    const QImage page = QImage(args[2]).convertToFormat(QImage::Format_RGB32);
    const double dpi = args[3].toDouble();
    if (!env || !stored || page.isNull() || !(dpi > 0)) {
        std::fprintf(stderr, "preview-print-check: cannot read the settings or the page\n");
        return 2;
    }
    Block block = *stored;
    if (args.size() > 5)
        block.font = args[5].toStdString();
    PreviewCanvas canvas;
    canvas.draw(block, *env);
    const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (args.size() > 4 && !args[4].isEmpty())
        shot.save(args[4]);

    Picture pic; // the one the canvas drew
    update_picture(pic, block, *env);
    // Inside the envelope's outline, away from the stamp box.
    Check check{shot, page, dpi, int(pic.envelope.x1) - 2, int(pic.envelope.y1) - 2};
    for (const TextItem* item : {&pic.from, &pic.to})
        compare_address(*item, check);
    std::printf("%d lines, largest edge difference %.0f px, %d beyond what is allowed\n",
                check.lines_seen, check.worst, check.failures);
    return check.failures == 0 && check.lines_seen > 0 ? 0 : 1;
}
