// The window on small screens: it opens within the screen's free area, and a window too
// small for the preview at full size shows the whole envelope scaled down, where a drag
// still writes the inches the address moved. Set POSQUILL_SCREEN_SHOTS to a folder to
// save the window at 1280 x 720 and 1024 x 600 there.
#include <QScreen>

#include <algorithm>

#include "preview_canvas.h"
#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

class WindowScreenTest : public WindowTestBase {
    Q_OBJECT

    PreviewCanvas* canvas() { return w_->findChild<PreviewCanvas*>(QStringLiteral("canvas")); }

    // Canvas pixels per picture pixel: the picture, of the size the canvas asks for, is
    // scaled down to fit a smaller canvas whole.
    static double zoom(const PreviewCanvas* c) {
        const QSize full = c->sizeHint();
        return std::min(
            {1.0, double(c->width()) / full.width(), double(c->height()) / full.height()});
    }

    // The envelope shows whole: the canvas lies inside the window, and the envelope's far
    // corner inside the canvas.
    void check_whole_envelope(const QByteArray& what) {
        PreviewCanvas* c = canvas();
        const QRect in_window(c->mapTo(w_.get(), QPoint(0, 0)), c->size());
        QVERIFY2(w_->rect().contains(in_window), what);
        const double z = zoom(c);
        QVERIFY2(z >= 240.0 / 875 && z <= 1, what); // no smaller than the canvas's least width
        const QImage img = c->grab().toImage();
        QVERIFY2(img.pixelColor(int(860 * z), int(376 * z)) == QColor("#f5f2e8"), what);
    }

  private slots:
    void init() {
        QVERIFY(start_fresh());
        settings_ = load_settings(settings_file(home()));
    }
    void cleanup() { QVERIFY(close_window()); }

    void opensWithinTheScreensFreeArea() {
        QVERIFY(open_window(true, false, false));
        const QSize room = w_->screen()->availableGeometry().size();
        QVERIFY(w_->sizeHint().width() > room.width()); // this screen is too small for it
        QVERIFY(w_->frameGeometry().width() <= room.width() &&
                w_->frameGeometry().height() <= room.height());
        check_whole_envelope("at start");
    }

    void smallScreensShowTheWholeEnvelopeAndDragInInches() {
        QVERIFY(open_window(true, false, false));
        const QByteArray shots = qgetenv("POSQUILL_SCREEN_SHOTS");
        for (const QSize screen : {QSize(1280, 720), QSize(1024, 600)}) {
            const QByteArray what =
                QByteArray::number(screen.width()) + " x " + QByteArray::number(screen.height());
            // The window's inside on such a screen, less a title bar, border and task bar.
            w_->resize(screen - QSize(16, 88));
            QTRY_VERIFY(w_->size() == screen - QSize(16, 88));
            w_->var(Var::from_x).set(QStringLiteral("0.25"));
            w_->var(Var::from_y).set(QStringLiteral("0.25"));
            MainWindowTestPeer::draw_preview(*w_);
            QCoreApplication::processEvents();
            check_whole_envelope(what);
            if (!shots.isEmpty())
                QVERIFY(w_->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/window-") +
                                        QString::number(screen.width()) + QLatin1Char('x') +
                                        QString::number(screen.height()) + QStringLiteral(".png")));

            // The From address's first line, pressed and moved 60 right and 30 down.
            PreviewCanvas* c = canvas();
            const double z = zoom(c);
            const QPoint press(int(45 * z), int(38 * z));
            const QString to_x = w_->var(Var::to_x).get();
            QTest::mousePress(c, Qt::LeftButton, {}, press);
            QTest::mouseMove(c, press + QPoint(60, 30));
            QTest::mouseRelease(c, Qt::LeftButton, {}, press + QPoint(60, 30));
            QCOMPARE(w_->var(Var::to_x).get(), to_x); // the From address was dragged
            QCOMPARE(w_->var(Var::from_x).get(), QString::number((22.5 + 60 / z) / 90, 'f', 2));
            QCOMPARE(w_->var(Var::from_y).get(), QString::number((22.5 + 30 / z) / 90, 'f', 2));
        }
    }
};

QTEST_MAIN(WindowScreenTest)
#include "window_screen_test.moc"
