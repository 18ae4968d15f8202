// The canvas with its real font: picking between lines and on trailing blanks, the
// envelope's outline, a drag step's repaint, and a line cut by the bottom edge.
#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <cmath>

#include "preview_canvas.h"
#include "preview_canvas_peer.h"

using namespace posquill;

namespace {

const Envelope& ten() {
    return ENVELOPES[0];
}

class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestPreviewCanvasPick : public QObject {
    Q_OBJECT

  private slots:
    // Every row from the first line's top to the last line's foot picks the address:
    // a line's box is one line spacing high (row 69 once fell between two lines).
    void no_dead_rows_between_lines() {
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        canvas.draw(default_block(ten().label), ten());
        const FontLines font(peer.picture()->from);
        const double bottom = 32.5 + 3 * font.line_spacing();
        for (int y = 33; y < bottom; ++y)
            QVERIFY2(peer.item_at(40, y) == ItemId::from, qPrintable(QString::number(y)));
        QCOMPARE(peer.item_at(40, 69), ItemId::from);
        QCOMPARE(peer.item_at(40, std::ceil(bottom) + 1), ItemId::envelope);
    }

    // Blanks after the last visible character are not part of the line's box.
    void trailing_blanks_are_not_picked() {
        Block block = default_block(ten().label);
        block.from_text = "Ab                    ";
        PreviewCanvas canvas;
        const PreviewCanvasPeer peer(canvas);
        canvas.draw(block, ten());
        const FontLines font(peer.picture()->from);
        const double ab = font.visible_width("Ab");
        QVERIFY(ab > 0);
        QCOMPARE(peer.item_at(32.5 + ab / 2, 40), ItemId::from);
        QCOMPARE(peer.item_at(32.5 + ab + 20, 40), ItemId::envelope);
    }

    // A drag step repaints the canvas by itself, not only when something grabs it.
    void drag_step_repaints() {
        PreviewCanvas canvas;
        canvas.draw(default_block(ten().label), ten());
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        PaintCounter counter;
        canvas.installEventFilter(&counter);
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(40, 40));
        QCoreApplication::processEvents();
        const int before = counter.paints;
        QTest::mouseMove(&canvas, QPoint(60, 50));
        QTRY_VERIFY(counter.paints > before);
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(60, 50));
    }

    // A line reaching past the canvas's bottom edge is drawn up to the edge.
    void line_cut_by_the_bottom_edge_is_drawn() {
        Block block = default_block(ten().label);
        block.to_text = "WWWWWWWW";
        block.to_size = std::int64_t{24};
        block.to_x = 1.0;
        block.to_y = (391 - 10 - 10) / 90.0; // the line's top 10 pixels above the edge
        PreviewCanvas with, without;
        with.draw(block, ten());
        block.to_text.clear();
        without.draw(block, ten());
        const QImage a = with.grab().toImage();
        const QImage b = without.grab().toImage();
        int differing = 0;
        for (int y = 381; y < 391; ++y)
            for (int x = 90; x < 300; ++x)
                differing += a.pixel(x, y) != b.pixel(x, y);
        QVERIFY(differing > 20);
    }
};

QTEST_MAIN(TestPreviewCanvasPick)
#include "preview_canvas_pick_test.moc"
