// The preview is the print: each line of an address lies in the preview where the print
// job puts it on the envelope, as wide and as high, for printers of several resolutions.
// The print is laid out by the real job against the fake spooler; a line's printed width
// is the sum of the font's design advances at the height the job asks GDI for.
#include <QGuiApplication>
#include <QRawFont>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fake_print_api.h"
#include "preview_geometry.h"
#include "preview_text.h"
#include "print_job.h"
#include "text_lines.h"

using namespace posquill;

namespace {

struct Box {
    double left, top, right, bottom;
};

// The sum of the design advances of `text` in `family`, in ems.
double design_width(const QString& family, const QString& text) {
    QFont font(family);
    font.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    double units = 0;
    for (const QPointF& a : raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics))
        units += a.x();
    return units / raw.pixelSize();
}

struct Row {
    const char* family; // as the font box holds it; the system may give its metric twin
    std::int64_t size;
    int envelope;
};

} // namespace

class TestPreviewMatchesPrint : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QVERIFY(QGuiApplication::topLevelWindows().isEmpty()); }

    void each_line_where_and_as_large_as_it_prints() {
        const Row rows[] = {
            {"Arial", 6, 0},
            {"Arial", 9, 1},
            {"Arial", 12, 0},
            {"Arial", 18, 1},
            {"Arial", 36, 0},
            {"Times New Roman", 6, 1},
            {"Times New Roman", 9, 0},
            {"Times New Roman", 12, 1},
            {"Times New Roman", 18, 0},
            {"Times New Roman", 36, 1},
            {"Courier New", 6, 0},
            {"Courier New", 9, 1},
            {"Courier New", 12, 0},
            {"Courier New", 18, 1},
            {"Courier New", 36, 0},
        };
        struct Device {
            int dpi, off_x, off_y;
        };
        const Device devices[] = {{300, 37, 12}, {600, 100, 75}, {1200, 0, 0}};
        double worst = 0, worst_whole_em = 0;
        for (const Row& row : rows) {
            const Envelope& env = ENVELOPES[static_cast<std::size_t>(row.envelope)];
            Block block = default_block(env.label);
            block.font = row.family;
            block.from_size = row.size;
            block.to_size = row.size;
            block.from_text = "Émile Zoë Brontë\n\n12 Rue de l’Église";
            // 40 characters
            block.to_text = "Apartment 1204, 9876 Northwestern Avenue\nRiverton, OR 97000";
            block.from_x = 0.31;
            block.from_y = 0.27;
            block.to_x = row.size > 18 ? 0.4 : 1.7;
            block.to_y = row.size > 18 ? 1.2 : 1.55;

            // The picture the canvas draws for it.
            Picture pic;
            update_picture(pic, block, env);
            std::vector<Box> shown;
            std::vector<std::string> texts;
            for (const TextItem* item : {&pic.from, &pic.to}) {
                const FontLines font(*item);
                const std::vector<std::string_view> lines = split_lines(item->text);
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (lines[i].empty())
                        continue;
                    const double top = item->y + double(i) * font.line_spacing();
                    shown.push_back({item->x, top, item->x + font.visible_width(lines[i]),
                                     top + font.line_spacing()});
                    texts.emplace_back(lines[i]);
                }
            }
            QCOMPARE(shown.size(), std::size_t{4});

            for (const Device& d : devices) {
                const QByteArray what = QByteArray(row.family) + " " +
                                        QByteArray::number(qlonglong(row.size)) + " pt at " +
                                        QByteArray::number(d.dpi) + " dpi";
                FakePrintApi api;
                api.add_printer("Office").device = DeviceValues{d.dpi, d.dpi, d.off_x, d.off_y};
                QCOMPARE(print_job(api, block, env, "Office"), std::nullopt);
                QCOMPARE(api.texts.size(), std::size_t{5});
                const auto px = [&](double device, int off) {
                    return MARGIN + (device + off) * SCALE / d.dpi;
                };
                std::size_t k = 0;
                for (std::size_t t = 0; t < api.texts.size(); ++t) {
                    const FakeText& line = api.texts[t];
                    if (line.text.empty())
                        continue;
                    // The line step the job used, from its neighbour in the same address.
                    const FakeText& other =
                        t + 1 < api.texts.size() && api.texts[t + 1].font.height == line.font.height
                            ? api.texts[t + 1]
                            : api.texts[t - 1];
                    const double line_h = std::abs(other.y - line.y);
                    const double em = -line.font.height;
                    const QString text = QString::fromStdU16String(line.text);
                    const double w = design_width(row.family, text) * em;
                    const Box printed{px(line.x, d.off_x), px(line.y, d.off_y),
                                      px(line.x + w, d.off_x), px(line.y + line_h, d.off_y)};
                    QCOMPARE(text, QString::fromStdString(texts[k]));
                    const Box& s = shown[k++];

                    // The job cuts its em and line step to whole device pixels (9 points at
                    // 300 dpi print at 37 pixels, 8.88 points); the preview shows the size
                    // asked for. That cut, grown over the line's width or its line number,
                    // is the only difference allowed beyond one preview pixel.
                    const double pv_em = pic.from.em;
                    const double em_cut = std::abs(em * SCALE / d.dpi - pv_em);
                    const double step_cut = std::abs(line_h * SCALE / d.dpi - LINE_STEP * pv_em);
                    const double n = std::round((line.y - api.texts[t < 3 ? 0 : 3].y) / line_h);
                    const double diffs[] = {
                        std::abs(s.left - printed.left),
                        std::abs(s.top - printed.top) - n * step_cut,
                        std::abs(s.right - printed.right) - design_width(row.family, text) * em_cut,
                        std::abs(s.bottom - printed.bottom) - (n + 1) * step_cut};
                    for (double diff : diffs) {
                        QVERIFY2(diff <= 1.0, what + ": " + text.toUtf8() + " off by " +
                                                  QByteArray::number(diff));
                        worst = std::max(worst, diff);
                    }
                    if (em_cut == 0 && step_cut == 0)
                        for (double diff : diffs)
                            worst_whole_em = std::max(worst_whole_em, diff);
                }
            }
        }
        std::printf("largest edge difference: %.2f preview pixels (%.2f where the printer's em "
                    "is whole)\n",
                    worst, worst_whole_em);
    }
};

QTEST_MAIN(TestPreviewMatchesPrint)
#include "preview_matches_print_test.moc"
