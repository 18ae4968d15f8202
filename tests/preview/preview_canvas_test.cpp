// The preview canvas driven as a user would: its picture's pixels, and dragging addresses
// with the mouse. Set POSQUILL_PREVIEW_PNG to a file name to save the #10 picture there
// (and the pictures of extreme blocks beside it).
#include <QApplication>
#include <QBackingStore>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "preview_canvas.h"
#include "preview_canvas_peer.h"

using namespace posquill;

namespace {

const Envelope& ten() {
    return ENVELOPES[0];
}
Block factory() {
    return default_block(ten().label);
}

// A drop as the canvas's signal gave it: "from 1.36 0.81".
QString dropped(const QList<QVariant>& args) {
    const auto side = args.at(0).value<FieldSide>();
    const char* name = side == FieldSide::from ? "from" : side == FieldSide::to ? "to" : "none";
    return QLatin1String(name) + QLatin1Char(' ') + args.at(1).toString() + QLatin1Char(' ') +
           args.at(2).toString();
}

// One letter carrying `marks` combining acute accents: a single character cluster longer
// than the pieces a long line is shaped in.
std::string marks_on_a_letter(char letter, int marks) {
    std::string s(1, letter);
    for (int i = 0; i < marks; ++i)
        s += "\xcc\x81";
    return s;
}

// A line longer than the pieces it is shaped in, of words, accents and a wide script.
std::string long_mixed_line() {
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "Fj\u00e9 \u05e9\u05dc\u05d5\u05dd g\u0301y ";
    return s;
}

QColor pixel_at(const QImage& img, int x, int y) {
    return img.pixelColor(x, y);
}

// Collects the regions that a widget is asked to paint.
class PaintSpy : public QObject {
  public:
    PaintSpy(QWidget* widget, QRegion* into) : widget_(widget), into_(into) {
        widget->installEventFilter(this);
    }
    ~PaintSpy() override { widget_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            *into_ |= static_cast<QPaintEvent*>(event)->region();
        return false;
    }

  private:
    QWidget* widget_;
    QRegion* into_;
};

} // namespace

class TestPreviewCanvas : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

    void sizes_follow_the_envelope() {
        PreviewCanvas canvas;
        canvas.draw(factory(), ten());
        QCOMPARE(canvas.size(), QSize(875, 391));
        canvas.draw(default_block(ENVELOPES[1].label), ENVELOPES[1]);
        QCOMPARE(canvas.size(), QSize(605, 346));
        QCOMPARE(canvas.focusPolicy(), Qt::NoFocus);
    }

    void picture_pixels() {
        PreviewCanvas canvas;
        canvas.draw(factory(), ten());
        const QImage img = canvas.grab().toImage();
        if (const QByteArray path = qgetenv("POSQUILL_PREVIEW_PNG"); !path.isEmpty())
            QVERIFY(img.save(QString::fromLocal8Bit(path)));

        const QColor bg("#202020"), fill("#f5f2e8"), outline("#555555"), stamp("#b0a890");
        QCOMPARE(pixel_at(img, 0, 0), bg);
        QCOMPARE(pixel_at(img, 874, 390), bg);
        QCOMPARE(pixel_at(img, 400, 300), fill);
        // The 2-pixel outline is centred on the envelope's edges at 10 and 865 / 381.
        for (int x : {9, 10})
            QCOMPARE(pixel_at(img, x, 200), outline);
        for (int x : {864, 865})
            QCOMPARE(pixel_at(img, x, 200), outline);
        for (int y : {380, 381})
            QCOMPARE(pixel_at(img, 400, y), outline);
        QCOMPARE(pixel_at(img, 8, 200), bg);
        QCOMPARE(pixel_at(img, 11, 200), fill);
        QCOMPARE(pixel_at(img, 866, 200), bg);

        // The stamp box: 1-pixel dashed sides on x = 825 and 857, y = 15 and 50, 3 on and
        // 2 off from its top-left corner, nothing filled inside.
        auto run = [&](QPoint from, QPoint step, int n) {
            QString s;
            for (int i = 0; i < n; ++i, from += step)
                s += img.pixelColor(from) == stamp ? '#' : '.';
            return s;
        };
        QCOMPARE(run({825, 15}, {1, 0}, 16), QStringLiteral(".###..###..###.."));
        QCOMPARE(run({825, 50}, {1, 0}, 16), QStringLiteral(".###..###..###.."));
        QCOMPARE(run({825, 15}, {0, 1}, 16), QStringLiteral(".###..###..###.."));
        QCOMPARE(run({857, 15}, {0, 1}, 6), QStringLiteral("##..##"));
        QCOMPARE(run({824, 15}, {0, 1}, 36), QString(36, '.'));
        QCOMPARE(run({858, 15}, {0, 1}, 36), QString(36, '.'));
        QCOMPARE(run({826, 14}, {1, 0}, 31), QString(31, '.'));
        QCOMPARE(run({826, 51}, {1, 0}, 31), QString(31, '.'));
        QCOMPARE(pixel_at(img, 840, 30), fill);

        // Text starts right of and below each anchor, in the text colour's dark tones.
        auto dark_in = [&](QRect r) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (img.pixelColor(x, y).lightness() < 100)
                        return true;
            return false;
        };
        QVERIFY(dark_in(QRect(33, 33, 20, 16)));   // From's first letters
        QVERIFY(!dark_in(QRect(12, 12, 19, 300))); // nothing left of From
        QVERIFY(dark_in(QRect(361, 172, 20, 16))); // To's first letters
        QVERIFY(!dark_in(QRect(330, 150, 29, 100)));
    }

    // The first line's character cell hangs from the anchor (its baseline one ascent
    // below it, as the print's TextOut places a line); each further line is 1.25 em lower.
    void lines_hang_from_the_anchor_one_line_step_apart() {
        auto ink = [](const QImage& img) {
            QRect box;
            for (int y = 60; y < 370; ++y)
                for (int x = 60; x < 600; ++x)
                    if (img.pixelColor(x, y).lightness() < 128)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        for (const char* family : {"Liberation Sans", "Liberation Serif", "Liberation Mono"}) {
            auto canvas_ink = [&](const std::string& text) {
                Block b = factory();
                b.font = family;
                b.from_text = text;
                b.from_size = std::int64_t{24}; // an em of 30 pixels
                b.from_x = b.from_y = 1.0;      // anchor (100, 100)
                b.to_text = "";
                PreviewCanvas canvas;
                canvas.draw(b, ten());
                return ink(canvas.grab().toImage());
            };
            // The font's own design values, in ems.
            QRawFont raw = QRawFont::fromFont(shaping_font(family));
            const double upm = raw.unitsPerEm();
            raw.setPixelSize(upm);
            const double ascent = raw.ascent() / upm;
            const double cap = raw.capHeight() / upm;

            const QRect one = canvas_ink("HHH");
            QVERIFY2(std::abs(one.top() - (100 + 30 * (ascent - cap))) <= 1, family);
            QVERIFY2(std::abs(one.bottom() + 1 - (100 + 30 * ascent)) <= 1, family);
            const QRect six = canvas_ink("HHH\nHHH\nHHH\nHHH\nHHH\nHHH");
            QCOMPARE(six.top(), one.top());
            QVERIFY2(std::abs(six.bottom() - one.bottom() - 5 * 1.25 * 30) <= 1, family);
        }
    }

    // Windows display scaling and a screen's own resolution change nothing but the number
    // of device pixels: each address covers the same place, in canvas pixels, at logical
    // 96, 120, 144 and 192 dpi and at device-pixel ratios 1, 1.5 and 2.
    void same_picture_at_any_screen_resolution() {
        Block b = factory();
        b.font = "Liberation Serif";
        PreviewCanvas canvas;
        canvas.draw(b, ten());
        auto boxes = [&](qreal dpr, int dpi) {
            QImage img((QSizeF(canvas.size()) * dpr).toSize(), QImage::Format_RGB32);
            img.setDevicePixelRatio(dpr);
            img.setDotsPerMeterX(qRound(dpi / 0.0254));
            img.setDotsPerMeterY(qRound(dpi / 0.0254));
            canvas.render(&img);
            // From and To in canvas pixels, each within its own part of the envelope.
            QList<QRectF> found;
            for (const QRect part : {QRect(12, 12, 330, 150), QRect(350, 165, 470, 200)}) {
                const QRect dev((QRectF(part).topLeft() * dpr).toPoint(),
                                (QSizeF(part.size()) * dpr).toSize());
                QRect ink;
                for (int y = dev.top(); y <= dev.bottom(); ++y)
                    for (int x = dev.left(); x <= dev.right(); ++x)
                        if (qGray(img.pixel(x, y)) < 128)
                            ink |= QRect(x, y, 1, 1);
                found.append(QRectF(QPointF(ink.topLeft()) / dpr, QSizeF(ink.size()) / dpr));
            }
            return found;
        };
        const QList<QRectF> base = boxes(1, 96);
        QVERIFY(base[0].width() > 100 && base[1].width() > 100);
        for (const auto& [dpr, dpi] : {std::pair{1.0, 120},
                                       {1.0, 144},
                                       {1.0, 192},
                                       {1.5, 96},
                                       {2.0, 96},
                                       {1.5, 144},
                                       {2.0, 192}}) {
            const QList<QRectF> got = boxes(dpr, dpi);
            for (int i = 0; i < 2; ++i) {
                const QRectF& a = base[i];
                const QRectF& g = got[i];
                const QByteArray what =
                    QByteArray::number(dpr) + " at " + QByteArray::number(dpi) + " dpi";
                QVERIFY2(std::abs(a.left() - g.left()) <= 1 && std::abs(a.top() - g.top()) <= 1 &&
                             std::abs(a.right() - g.right()) <= 1 &&
                             std::abs(a.bottom() - g.bottom()) <= 1,
                         what);
            }
        }
    }

    // A canvas smaller than the picture shows the whole envelope scaled down, and a drag
    // there still writes the inches the text has moved on the envelope.
    void a_small_canvas_shows_the_whole_envelope_and_drags_in_inches() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        canvas.draw(factory(), ten());
        canvas.resize(500, 300);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        const double z = peer.zoom();
        QCOMPARE(z, 500.0 / 875);
        const QImage img = canvas.grab().toImage();
        const QColor fill("#f5f2e8"), bg("#202020");
        // The envelope's far corner lies inside the canvas, the background beyond it.
        QCOMPARE(img.pixelColor(int(860 * z), int(376 * z)), fill);
        QCOMPARE(img.pixelColor(int(870 * z), int(386 * z)), bg);
        QCOMPARE(img.pixelColor(499, 299), bg);
        QCOMPARE(canvas.sizeHint(), QSize(875, 391));

        QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(int(40 * z), int(40 * z)));
        QCOMPARE(peer.drag().side, FieldSide::from);
        QTest::mouseMove(&canvas, QPoint(int(40 * z) + 100, int(40 * z) + 50));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {},
                            QPoint(int(40 * z) + 100, int(40 * z) + 50));
        QCOMPARE(spy.count(), 1);
        // 100 canvas pixels right and 50 down are 175 and 87.5 picture pixels.
        QCOMPARE(dropped(spy[0]), QStringLiteral("from 2.19 1.22"));
    }

    void drag_the_from_address_with_the_mouse() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        canvas.draw(factory(), ten());
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);

        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(40, 40));
        QCOMPARE(peer.drag().side, FieldSide::from);
        QTest::mouseMove(&canvas, QPoint(90, 60));
        QTest::mouseMove(&canvas, QPoint(140, 90));
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(132.5, 82.5));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(500, 300));

        QCOMPARE(spy.count(), 1);
        QCOMPARE(dropped(spy[0]), QStringLiteral("from 1.36 0.81"));
        QCOMPARE(peer.drag().side, FieldSide::none);
        // The release does not redraw: the text stays at its exact dragged place.
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(132.5, 82.5));
        QCOMPARE(peer.anchor(FieldSide::to), QPointF(361, 172));
    }

    void presses_that_start_no_drag() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(5, 5)); // nothing drawn yet
        QCOMPARE(peer.drag().x, 0);

        Block b = factory();
        b.to_text = "";
        canvas.draw(b, ten());
        const struct {
            QPoint at;
            const char* what;
        } presses[] = {{{400, 300}, "envelope"},
                       {{825, 30}, "stamp box"},
                       {{3, 200}, "margin"},
                       {{365, 175}, "empty To text"}};
        for (const auto& p : presses) {
            QTest::mousePress(&canvas, Qt::LeftButton, {}, p.at);
            QCOMPARE(peer.drag().x, p.at.x());
            QTest::mouseMove(&canvas, p.at + QPoint(30, 30));
            QTest::mouseRelease(&canvas, Qt::LeftButton, {}, p.at + QPoint(30, 30));
            QVERIFY2(peer.drag().side == FieldSide::none, p.what);
        }
        QCOMPARE(spy.count(), 0);
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(32.5, 32.5));
        QCOMPARE(peer.anchor(FieldSide::to), QPointF(361, 172));
    }

    void other_buttons_do_nothing() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        canvas.draw(factory(), ten());
        QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            QTest::mousePress(&canvas, button, {}, QPoint(40, 40));
            QTest::mouseMove(&canvas, QPoint(100, 100));
            QTest::mouseRelease(&canvas, button, {}, QPoint(100, 100));
        }
        QCOMPARE(spy.count(), 0);
        QCOMPARE(peer.drag().x, 0);
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(32.5, 32.5));
    }

    void overlap_picks_to_and_release_without_move_rounds() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        Block b = factory();
        b.from_x = b.to_x = 1.234; // drawn at 121.06
        b.from_y = b.to_y = -0.5;  // above the envelope: raised to 0
        canvas.draw(b, ten());
        QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);
        QCOMPARE(peer.item_at(130, -28), ItemId::to);
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(130, 0));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(130, 0));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(dropped(spy[0]), QStringLiteral("to 1.23 0.00"));
    }

    void redraw_during_drag_carries_on_with_the_new_item() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        canvas.draw(factory(), ten());
        QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::mouseMove(&canvas, QPoint(50, 40));
        Block b = factory();
        b.from_x = 1.0; // drawn at 100
        canvas.draw(b, ten());
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(100, 32.5));
        QTest::mouseMove(&canvas, QPoint(60, 45));
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(110, 37.5));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(60, 45));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(dropped(spy[0]), QStringLiteral("from 1.11 0.31"));
    }

    // A drag step repaints only around the moved text, and what it repaints there leaves
    // the canvas as a whole repaint would; also for a text partly off the canvas and one
    // of lines too long to be drawn in one piece.
    void drag_step_repaints_only_around_the_text() {
        struct Case {
            const char* what;
            QPoint press, move;
            void (*edit)(Block&);
        };
        const Case cases[] = {
            {"factory From", {40, 40}, {97, 71}, [](Block&) {}},
            {"To over the From", {370, 180}, {60, 45}, [](Block&) {}},
            {"From partly off the canvas", {12, 40}, {-30, 8}, [](Block& b) { b.from_x = -0.3; }},
            {"a line drawn in pieces",
             {40, 40},
             {52, 79},
             [](Block& b) { b.from_text = std::string(3000, 'W') + "\nshort"; }},
        };
        for (const Case& c : cases) {
            Block b = factory();
            c.edit(b);
            PreviewCanvas canvas;
            const PreviewCanvasPeer peer(canvas);
            canvas.draw(b, ten());
            canvas.show();
            QVERIFY(QTest::qWaitForWindowExposed(&canvas));
            QImage shown(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            canvas.render(&shown);

            QRegion painted;
            PaintSpy spy(&canvas, &painted);
            QTest::mousePress(&canvas, Qt::LeftButton, {}, c.press);
            QVERIFY2(peer.drag().side != FieldSide::none, c.what);
            QTest::mouseMove(&canvas, c.move);
            QTRY_VERIFY2(!painted.isEmpty(), c.what);
            QVERIFY2(!painted.contains(QPoint(700, 330)), c.what); // far from both texts

            // render() puts the region's top-left corner at the offset given.
            canvas.render(&shown, painted.boundingRect().topLeft(), painted);
            QImage whole(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            canvas.render(&whole);
            QVERIFY2(shown == whole, c.what);
            QTest::mouseRelease(&canvas, Qt::LeftButton, {}, c.move);
        }
    }

    // Typing repaints only around the line that changed, and what the window then shows
    // is what a fresh canvas paints: for a line made longer or shorter, emptied or filled,
    // and with glyphs reaching past their advance (a chancery font's "f", a "j" hooking
    // left of the anchor). A change of line count may repaint the whole; it must still
    // show the right picture.
    void typing_repaints_only_the_changed_line() {
        struct Case {
            const char* what;
            bool partial; // only around the changed line
            void (*edit)(Block&);
        };
        const Case cases[] = {
            {"character added to the To's last line", true,
             [](Block& b) { b.to_text = "John Doe\n12 Main St\nAnytown fjx"; }},
            {"character removed from the To's first line", true,
             [](Block& b) { b.to_text = "John Do\n12 Main St\nAnytown fj"; }},
            {"line shortened a lot", true, [](Block& b) { b.to_text = "John Doe\n1\nAnytown fj"; }},
            {"line emptied", true, [](Block& b) { b.to_text = "John Doe\n\nAnytown fj"; }},
            {"overhanging glyphs typed", true,
             [](Block& b) { b.to_text = "John Doe\njjj ffff\nAnytown fj"; }},
            {"From line typed over by the To", true,
             [](Block& b) { b.from_text = "Jane Roe\n1 Side Rd\nOtherville fff"; }},
            {"line added", false,
             [](Block& b) { b.to_text = "John Doe\n12 Main St\nAnytown fj\nf"; }},
        };
        for (const char* family : {"Arial", "Z003"}) {
            for (const Case& c : cases) {
                const QByteArray what = QByteArray(c.what) + " in " + family;
                Block b = factory();
                b.font = family;
                b.from_text = "Jane Roe\n1 Side Rd\nOtherville";
                b.to_text = "John Doe\n12 Main St\nAnytown fj";
                b.to_x = 0.5; // over the From's last line
                b.to_y = 0.6;
                b.to_size = std::int64_t{20};
                PreviewCanvas canvas;
                const PreviewCanvasPeer peer(canvas);
                canvas.draw(b, ten());
                canvas.show();
                QVERIFY(QTest::qWaitForWindowExposed(&canvas));
                // What the window system shows: the canvas's top-level backing store.
                QBackingStore* store = canvas.backingStore();
                QVERIFY(store && store->paintDevice()->devType() == QInternal::Image);
                const auto* shown = static_cast<const QImage*>(store->paintDevice());
                QCOMPARE(shown->size(), canvas.size());

                QRegion painted;
                PaintSpy spy(&canvas, &painted);
                c.edit(b);
                canvas.draw(b, ten());
                QTRY_VERIFY2(!painted.isEmpty(), what);
                if (c.partial) {
                    // Within the changed line's row, far from the envelope's corners.
                    const QRect r = painted.boundingRect();
                    const double spacing = FontLines(peer.picture()->to).line_spacing();
                    QVERIFY2(r.height() < 2 * spacing, what);
                    QVERIFY2(!r.contains(QPoint(12, 12)) && !r.contains(QPoint(860, 370)), what);
                }

                PreviewCanvas fresh;
                fresh.draw(b, ten());
                QImage expected(fresh.size(), shown->format());
                fresh.render(&expected);
                QVERIFY2(shown->convertToFormat(QImage::Format_RGB32) ==
                             expected.convertToFormat(QImage::Format_RGB32),
                         what);
            }
        }
    }

    // Lines shaped for one picture are kept for the next where they are the same; the
    // next picture still looks exactly as if drawn afresh.
    // A line is drawn the same whatever part of the canvas is painted: painted one pixel
    // row at a time, the canvas shows what one paint of the whole shows, also in the rows
    // where only a line's descenders, or the marks of the line below, reach.
    void a_line_is_drawn_the_same_whatever_area_is_painted() {
        std::vector<const char*> families{"Liberation Sans", "Liberation Serif"};
#ifndef Q_OS_WIN
        // Under Wine one glyph of Liberation Mono at 13 points comes out differently when
        // painted a row at a time; Z003 is not there at all.
        families.insert(families.end(), {"Liberation Mono", "Z003"});
#endif
        for (const char* family : families) {
            for (const std::int64_t size : {std::int64_t{13}, std::int64_t{36}}) {
                const QByteArray what = QByteArray(family) + " " + QByteArray::number(size);
                Block b = factory();
                b.font = family;
                // Marks stacked on a capital reach above its line's top.
                b.from_text = "gjpqy Qg\nÅÉÎ gjy fj\nyqg \u00c9\u0301\u0302\u030a";
                b.from_size = size;
                b.from_y = 0.337; // the lines' tops between pixel rows
                b.to_text =
                    "Ågyp\n\nÉjq\n" + marks_on_a_letter('Q', 700) + "\n" + long_mixed_line();
                b.to_size = size / 2;
                b.to_x = 0.1; // the long lines reach past the canvas's right edge
                PreviewCanvas canvas;
                canvas.draw(b, ten());
                QImage whole(canvas.size(), QImage::Format_ARGB32_Premultiplied);
                canvas.render(&whole);

                QImage rows(canvas.size(), QImage::Format_ARGB32_Premultiplied);
                rows.fill(Qt::magenta);
                for (int y = 0; y < canvas.height(); ++y)
                    canvas.render(&rows, QPoint(0, y), QRegion(0, y, canvas.width(), 1));
                for (int y = 0; y < canvas.height(); ++y) {
                    const bool same =
                        std::memcmp(rows.constScanLine(y), whole.constScanLine(y),
                                    static_cast<std::size_t>(whole.bytesPerLine())) == 0;
                    QVERIFY2(same, what + ": row " + QByteArray::number(y));
                }
            }
        }
    }

    // Of a character cluster longer than 256 UTF-16 units only its first 256 are drawn (the
    // rest would pile up on the same place): the line looks and measures as if the cluster
    // ended there, and the text after it follows at once; the halves of a surrogate pair
    // stay together.
    void an_overlong_cluster_is_drawn_as_its_first_256_units() {
        auto repeat = [](const char* unit, int times) {
            std::string s;
            for (int i = 0; i < times; ++i)
                s += unit;
            return s;
        };
        struct Case {
            const char* what;
            std::string line, drawn_as;
        };
        const std::string acute = "\xcc\x81", below = "\xcc\xa3";
        const std::string pair = "\xf0\x9d\x85\xa7"; // U+1D167, a combining mark
        const Case cases[] = {
            {"marks above", "a" + repeat(acute.c_str(), 5000) + " tail",
             "a" + repeat(acute.c_str(), 255) + " tail"},
            {"marks below, two clusters",
             repeat(("g" + repeat(below.c_str(), 400) + " ").c_str(), 2),
             repeat(("g" + repeat(below.c_str(), 255) + " ").c_str(), 2)},
            {"cut within a surrogate pair",
             "a" + repeat(acute.c_str(), 254) + pair + repeat(acute.c_str(), 9) + "z",
             "a" + repeat(acute.c_str(), 254) + pair + "z"},
            {"a cluster of exactly 256 units after a long plain text",
             std::string(300, 'w') + "a" + repeat(acute.c_str(), 255) + "z",
             std::string(300, 'w') + "a" + repeat(acute.c_str(), 255) + "z"},
        };
        auto picture = [](const Block& b) {
            PreviewCanvas canvas;
            canvas.draw(b, ten());
            QImage img(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            canvas.render(&img);
            return img;
        };
        for (const Case& c : cases) {
            Block b = factory();
            b.from_text = c.drawn_as;
            b.from_size = std::int64_t{20};
            b.from_y = 1.5; // the marks' band inside the envelope
            const QImage expected = picture(b);
            b.from_text = c.line;
            QVERIFY2(picture(b) == expected, c.what);

            // Measured so too, for picking the address with the mouse.
            PreviewCanvas canvas;
            canvas.draw(b, ten());
            const FontLines font(PreviewCanvasPeer(canvas).picture()->from);
            const double width = font.visible_width(c.drawn_as);
            QVERIFY2(width > 0 && font.visible_width(c.line) == width, c.what);
        }
    }

    void redraws_look_like_a_fresh_canvas() {
        struct Edit {
            const char* what;
            void (*edit)(Block&);
        };
        const Edit edits[] = {
            {"nothing", [](Block&) {}},
            {"one character typed", [](Block& b) { b.from_text += "x"; }},
            {"lines swapped", [](Block& b) { b.to_text = "Anytown\nJohn Doe"; }},
            {"size", [](Block& b) { b.from_size = std::int64_t{24}; }},
            {"family", [](Block& b) { b.font = "Courier New"; }},
            {"text emptied", [](Block& b) { b.to_text = ""; }},
            {"a letter with many marks", [](Block& b) { b.to_text = marks_on_a_letter('a', 900); }},
            {"a mark typed among them", [](Block& b) { b.to_text.insert(201, "x"); }},
            {"a long line", [](Block& b) { b.from_text = long_mixed_line(); }},
            {"a letter typed at its start", [](Block& b) { b.from_text.insert(0, "W"); }},
            {"the long line's other box typed in", [](Block& b) { b.to_text += "y"; }},
        };
        auto picture = [](PreviewCanvas& canvas) {
            QImage img(canvas.size(), QImage::Format_ARGB32_Premultiplied);
            canvas.render(&img);
            return img;
        };
        PreviewCanvas kept;
        Block b = factory();
        b.to_text = "John Doe\nAnytown";
        for (const Edit& e : edits) {
            kept.draw(b, ten());
            picture(kept);
            e.edit(b);
            kept.draw(b, ten());
            PreviewCanvas fresh;
            fresh.draw(b, ten());
            QVERIFY2(picture(kept) == picture(fresh), e.what);
        }
    }

    // Through the window system, so the application's own routing decides where the
    // events go: after a press on the canvas, moves and the release come to it even over
    // another widget and outside the window.
    void the_mouse_stays_captured_outside_canvas_and_window() {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("form"), &window);
        label->setFixedSize(200, 100);
        layout->addWidget(label);
        auto* canvas = new PreviewCanvas(&window);
        const PreviewCanvasPeer peer(*canvas);
        layout->addWidget(canvas);
        canvas->draw(factory(), ten());
        window.resize(window.sizeHint()); // wider than the offscreen screen's default share
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(peer.zoom(), 1.0);
        QSignalSpy spy(canvas, &PreviewCanvas::address_dropped);

        QWindow* win = window.windowHandle();
        const QPoint press = canvas->mapTo(&window, QPoint(40, 40));
        QTest::mousePress(win, Qt::LeftButton, {}, press);
        QCOMPARE(peer.drag().side, FieldSide::from);
        const QPoint over_label = label->mapTo(&window, QPoint(50, 50));
        QTest::mouseMove(win, over_label);
        const QPoint outside(-150, -250);
        QTest::mouseMove(win, outside);
        QCOMPARE(peer.anchor(FieldSide::from), QPointF(32.5, 32.5) + QPointF(outside - press));
        QTest::mouseRelease(win, Qt::LeftButton, {}, outside);

        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(dropped(spy[0]), QStringLiteral("from 0.00 0.00"));
        QCOMPARE(peer.drag().side, FieldSide::none);

        // Past the right and bottom edges the place is kept without limit.
        QTest::mousePress(win, Qt::LeftButton, {}, canvas->mapTo(&window, QPoint(370, 180)));
        const QPoint far = canvas->mapTo(&window, QPoint(370 + 900, 180 + 500));
        QTest::mouseMove(win, far);
        QTest::mouseRelease(win, Qt::LeftButton, {}, far);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(dropped(spy[1]), QStringLiteral("to 13.90 7.36"));
    }

    void extreme_blocks_draw_and_drag_without_trouble() {
        std::string many;
        for (int i = 0; i < 10000; ++i)
            many += "line " + std::to_string(i) + '\n';

        struct Case {
            const char* what;
            const char* picked; // what a press at (40, 40) drags
            void (*edit)(Block&, const std::string&);
        };
        const Case cases[] = {
            {"huge sizes", "from",
             [](Block& b, const std::string&) {
                 b.from_size = std::int64_t{2'000'000'000};
                 b.to_size = std::numeric_limits<std::int64_t>::max();
             }},
            {"huge places", "",
             [](Block& b, const std::string&) {
                 b.from_x = 1e300;
                 b.from_y = -1e300;
                 b.to_x = -1e300;
                 b.to_y = 5e-324;
             }},
            {"non-finite places", "",
             [](Block& b, const std::string&) {
                 b.from_x = std::nan("");
                 b.from_y = std::numeric_limits<double>::infinity();
                 b.to_x = -std::numeric_limits<double>::infinity();
                 b.to_y = std::nan("");
             }},
            {"empty texts, unknown family", "",
             [](Block& b, const std::string&) {
                 b.from_text = "";
                 b.to_text = "";
                 b.font = "No Such Family Anywhere";
             }},
            {"empty family, ten thousand lines", "to",
             [](Block& b, const std::string& m) {
                 b.font = "";
                 b.from_text = m;
                 b.to_text = m;
                 b.to_x = 0.0;
                 b.to_y = -50.0;
             }},
            {"ten thousand lines in a huge font", "from",
             [](Block& b, const std::string& m) {
                 b.from_text = m;
                 b.from_size = 1e300;
             }},
            {"one long line reaching in from far left", "from",
             [](Block& b, const std::string&) {
                 b.from_text = std::string(20000, 'W');
                 b.from_size = std::int64_t{2'000'000'000};
                 b.from_x = (-1e6 - 10) / 90;
             }},
            {"a letter carrying a hundred thousand marks", "from",
             [](Block& b, const std::string&) {
                 b.from_text = marks_on_a_letter('W', 100'000);
                 b.to_text = "x" + marks_on_a_letter('g', 5000) + " tail";
             }},
        };
        int n = 0;
        for (const Case& c : cases) {
            Block b = factory();
            c.edit(b, many);
            PreviewCanvas canvas;
            const PreviewCanvasPeer peer(canvas);
            canvas.draw(b, ten());
            QCOMPARE(canvas.size(), QSize(875, 391));
            const QPixmap shot = canvas.grab();
            QVERIFY2(!shot.isNull(), c.what);
            if (const QByteArray path = qgetenv("POSQUILL_PREVIEW_PNG"); !path.isEmpty())
                shot.save(QString::fromLocal8Bit(path) + QString(".extreme%1.png").arg(++n));

            QSignalSpy spy(&canvas, &PreviewCanvas::address_dropped);
            QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(40, 40));
            QTest::mouseMove(&canvas, QPoint(-400, 900));
            QVERIFY2(!canvas.grab().isNull(), c.what);
            QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(-400, 900));
            QVERIFY2(peer.drag().side == FieldSide::none, c.what);
            if (*c.picked) {
                QCOMPARE(spy.count(), 1);
                QCOMPARE(dropped(spy[0]).section(QLatin1Char(' '), 0, 0), QString(c.picked));
                QCOMPARE(spy[0][1].toString(), QStringLiteral("0.00")); // left of the envelope
            } else {
                QCOMPARE(spy.count(), 0);
            }
        }
    }
};

QTEST_MAIN(TestPreviewCanvas)
#include "preview_canvas_test.moc"
