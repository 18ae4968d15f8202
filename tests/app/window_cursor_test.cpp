// The insertion cursor: drawn in the text colour in every entry, combo box field and address
// box (not by inverting the field), blinking while the control idles with a usual value, and
// steady, without repaints, while it holds a value too long to repaint at each blink.
#include <QPlainTextEdit>

#include "style.h"
#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The pixels of one colour in a grab.
int count_colour(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

// The widget a control's text is painted on.
QWidget* surface(QWidget* control) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        return box->viewport();
    return control;
}

// Empties a control so its cursor is the only thing drawn in its field.
void empty(QWidget* control) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        box->clear();
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setEditText(QString());
    else
        static_cast<QLineEdit*>(control)->clear();
}

} // namespace

class WindowCursorTest : public WindowTestBase {
    Q_OBJECT

  private slots:
    void init() { QVERIFY(start_fresh()); }
    void cleanup() { QVERIFY(close_window()); }

    void cursorIsDrawnInTheTextColour_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"cb_printer", "cb_font", "from_size", "to_y", "txt_from", "txt_to"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void cursorIsDrawnInTheTextColour() {
        QFETCH(QString, name);
        settings_ = DEFAULTS();
        QVERIFY(open_window(true, true));
        auto* control = w_->findChild<QWidget*>(name);
        QVERIFY(control);
        empty(control);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        // One column of text colour as tall as a line of text; the inverted field nowhere.
        const int line = control->fontMetrics().height();
        QTRY_VERIFY(count_colour(surface(control)->grab().toImage(), QColor(FG)) >= line - 2);
        const QImage shown = surface(control)->grab().toImage();
        QVERIFY(count_colour(shown, QColor(FG)) <= line + 2);
        QCOMPARE(count_colour(shown, QColor("#cfcfcf")), 0);
        // Gone once the focus leaves.
        w_->findChild<QWidget*>(QStringLiteral("cb_env"))->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(count_colour(surface(control)->grab().toImage(), QColor(FG)), 0);
    }

    void cursorBlinksWithAUsualValue() {
        settings_ = DEFAULTS();
        QVERIFY(open_window(true, true));
        auto* entry = w_->findChild<QLineEdit*>(QStringLiteral("to_x"));
        entry->clear();
        entry->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(count_colour(entry->grab().toImage(), QColor(FG)) > 0);
        QTRY_COMPARE(count_colour(entry->grab().toImage(), QColor(FG)), 0);
        QTRY_VERIFY(count_colour(entry->grab().toImage(), QColor(FG)) > 0);
    }

    // Each blink repaints the whole control; a long value is not repainted while idle.
    void idleControlsWithLongValuesAreNotRepainted_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("repainted");
        for (const char* name : {"cb_printer", "cb_font", "from_size"}) {
            QTest::addRow("%s usual", name) << QString::fromLatin1(name) << 8 << true;
            QTest::addRow("%s long", name) << QString::fromLatin1(name) << 100'000 << false;
        }
    }
    void idleControlsWithLongValuesAreNotRepainted() {
        QFETCH(QString, name);
        QFETCH(int, length);
        QFETCH(bool, repainted);
        settings_ = DEFAULTS();
        QVERIFY(open_window(true, true));
        auto* control = w_->findChild<QWidget*>(name);
        const QString value(length, u'7');
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setEditText(value);
        else
            static_cast<QLineEdit*>(control)->setText(value);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QWidget* painted = qobject_cast<QComboBox*>(control)
                               ? static_cast<QComboBox*>(control)->lineEdit()
                               : control;
        QTest::qWait(200); // the focus change's own repaints
        PaintCounter counter;
        painted->installEventFilter(&counter);
        QTest::qWait(1500);
        painted->removeEventFilter(&counter);
        QCOMPARE(counter.paints > 0, repainted);
    }
};

QTEST_MAIN(WindowCursorTest)
#include "window_cursor_test.moc"
