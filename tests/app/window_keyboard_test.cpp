// The keyboard alone does the whole job, Enter presses the focused button, and the selected
// row of an open list can be seen.
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>

#include <cmath>
#include <map>

#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

namespace {
const std::string SMALL = "6-3/4 (6.5 x 3.625)";

// The colour most pixels of `rect` have: a row's background.
QColor fill_of(const QImage& img, const QRect& rect) {
    std::map<QRgb, int> count;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++count[img.pixel(x, y)];
    auto most = count.begin();
    for (auto it = count.begin(); it != count.end(); ++it)
        if (it->second > most->second)
            most = it;
    return QColor(most->first);
}

// The pixel of `rect` that stands out most from `fill`: the core of the row's text.
double text_contrast(const QImage& img, const QRect& rect, const QColor& fill) {
    double best = 1.0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            best = std::max(best, contrast(QColor(img.pixel(x, y)), fill));
    return best;
}

// Where a key goes: the open list, or else the widget with the keyboard focus.
QWidget* keyboard_target() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    return QApplication::focusWidget();
}

// The control the focus is on, an editable box's own line edit counting as the box.
QString focused_control() {
    QWidget* w = QApplication::focusWidget();
    if (w && qobject_cast<QComboBox*>(w->parentWidget()))
        w = w->parentWidget();
    return w ? w->objectName() : QString();
}
} // namespace

class WindowKeyboardTest : public WindowTestBase {
    Q_OBJECT

    CountingWindow* open() { return open_window(true, true); }
    template <class T> T* child(const char* name) { return w_->findChild<T*>(QLatin1String(name)); }

    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = keyboard_target();
        QVERIFY(target);
        QTest::keyClick(target, k, mods);
    }
    static void tab_to(const char* name) {
        key(Qt::Key_Tab);
        QTRY_COMPARE(focused_control(), QString::fromLatin1(name));
    }
    // Opens the focused box's list with Alt+Down, moves down `steps` rows and takes the row
    // with Enter.
    static void choose(int steps) {
        key(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        for (int i = 0; i < steps; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    static void replace_text(const QString& text) {
        key(Qt::Key_A, Qt::ControlModifier);
        type_text(keyboard_target(), text);
    }

  private slots:
    void init() {
        QVERIFY(start_fresh());
        settings_ = DEFAULTS();
    }
    void cleanup() { QVERIFY(close_window()); }

    // With more lines than the To box shows, the arrows scroll it: what the window then shows
    // of the box is what a fresh paint of it draws, the focus ring at its edge and nowhere
    // else. The pixels are the window's own (its backing store), not a new rendering.
    void theToBoxScrollsWithoutCopiesOfItsFocusRing() {
        const int flash = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0); // the cursor shown steadily, in both pictures
        auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
        settings_.block(settings_.envelope)->to_text =
            "Mrs. Jane Smith\nAccounts Payable\nBrindlewick Stationers\n1234 Elm Street\n"
            "Springfield, IL 62704";
        auto* w = open();
        QVERIFY(w);
        AddressBox* box = w->to_box();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QScrollBar* bar = box->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the box shows all five lines: nothing to scroll");

        // What the screen shows of the box, and what a paint of the whole box draws.
        const auto shown = [&] {
            QCoreApplication::sendPostedEvents();
            const QPoint at = box->mapTo(w, QPoint(0, 0));
            return w->screen()
                ->grabWindow(w->winId(), at.x(), at.y(), box->width(), box->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto fresh = [&] {
            box->viewport()->repaint();
            return shown();
        };

        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(bar->value() > 0);
        QImage before = shown();
        QCOMPARE(before, fresh());
        int scrolls = 0;
        for (int line = 0; line < 5; ++line) {
            const int value = bar->value();
            QTest::keyClick(box, Qt::Key_Up);
            if (bar->value() == value)
                continue;
            ++scrolls;
            const QImage after = shown();
            QVERIFY(after != before); // the text did move
            QCOMPARE(after, fresh());
            before = after;
        }
        QVERIFY(scrolls > 0);
        QCOMPARE(bar->value(), 0);
    }

    void theWholeJobByKeyboard() {
        fake_.printers = {"HL-L2370DW", "Office"};
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::printer).str(), std::string("HL-L2370DW"));
        child<QComboBox>("cb_printer")->setFocus(Qt::ActiveWindowFocusReason);

        QTRY_COMPARE(focused_control(), QStringLiteral("cb_printer"));
        choose(1);
        tab_to("cb_env");
        choose(1);
        QCOMPARE(w->var(Var::envelope).str(), SMALL);
        tab_to("cb_font");
        auto* font_box = child<QComboBox>("cb_font");
        const QString next_font = font_box->itemText(font_box->currentIndex() + 1);
        choose(1);
        QCOMPARE(w->var(Var::font).get(), next_font);

        tab_to("txt_from");
        replace_text(QStringLiteral("Ann Lee"));
        key(Qt::Key_Return); // a new line, not a press of any button
        type_text(keyboard_target(), QStringLiteral("1 Elm St"));
        tab_to("from_size");
        replace_text(QStringLiteral("9"));
        tab_to("from_x");
        replace_text(QStringLiteral("1,5"));
        tab_to("from_y");
        tab_to("txt_to");
        replace_text(QStringLiteral("Bo Park"));
        key(Qt::Key_Enter, Qt::KeypadModifier);
        type_text(keyboard_target(), QStringLiteral("2 Oak Rd"));
        tab_to("to_size");
        replace_text(QStringLiteral("12,9"));
        tab_to("to_x");
        tab_to("to_y");

        tab_to("save_button");
        key(Qt::Key_Return);
        QVERIFY(w->errors.empty());
        QCOMPARE(w->var(Var::status).get(), QStringLiteral("Settings saved."));

        Settings expected = DEFAULTS();
        expected.printer = "Office";
        expected.envelope = SMALL;
        Block& b = *expected.block(SMALL);
        b.font = next_font.toStdString();
        b.from_text = "Ann Lee\n1 Elm St";
        b.from_size = std::int64_t{9};
        b.from_x = 1.5;
        b.to_text = "Bo Park\n2 Oak Rd";
        b.to_size = std::int64_t{12};
        const std::string bytes = read_file(settings_file(home()));
        QCOMPARE(bytes, settings_to_text(expected));
        QVERIFY(bytes.find("1,5") == std::string::npos);

        tab_to("print_button");
        key(Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(w->errors.empty());
        QCOMPARE(fake_.jobs.size(), 1u);
        QCOMPARE(fake_.jobs[0].printer, std::string("Office"));
        QCOMPARE(fake_.jobs[0].envelope, SMALL);
        QCOMPARE(fake_.jobs[0].block, b);
        QCOMPARE(w->var(Var::status).get(), QStringLiteral("Sent to printer: Office"));
    }

    // Enter and the keypad's Enter press a focused button, as Space does; neither presses a
    // button without the focus.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, pressed);
        QFETCH(int, modifiers);
        fake_.printers = {"HL-L2370DW"};
        auto* w = open();
        QVERIFY(w);
        auto* print = child<QPushButton>("print_button");
        auto* from_x = child<QLineEdit>("from_x");
        from_x->setFocus();
        QTRY_VERIFY(from_x->hasFocus());
        QTest::keyClick(from_x, Qt::Key(pressed), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fake_.jobs.size(), 0u);
        print->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(print->hasFocus());
        QTest::keyClick(print, Qt::Key(pressed), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(fake_.jobs.size(), 1u);
        QVERIFY(!std::filesystem::exists(settings_file(home())));
        auto* save = child<QPushButton>("save_button");
        save->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(save->hasFocus());
        QTest::keyClick(save, Qt::Key(pressed), Qt::KeyboardModifiers(modifiers));
        QVERIFY(std::filesystem::exists(settings_file(home())));
        QCOMPARE(fake_.jobs.size(), 1u);
    }

    // The selected row of each open list against the rows above and below it, and its text
    // against it, as drawn.
    void theSelectedRowStandsOut_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"cb_printer", "cb_env", "cb_font"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void theSelectedRowStandsOut() {
        QFETCH(QString, name);
        fake_.printers = {"HL-L2370DW", "Office", "Front Desk"};
        auto* w = open();
        QVERIFY(w);
        auto* box = w->findChild<QComboBox*>(name);
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTRY_VERIFY(view->isVisible());
        const QModelIndex selected = box->model()->index(1, 0);
        view->setCurrentIndex(selected);
        const QImage img = view->viewport()->grab().toImage();
        const QRect row = view->visualRect(selected);
        const QColor fill = fill_of(img, row);
        for (int neighbour : {0, 2}) {
            const QColor around = fill_of(img, view->visualRect(box->model()->index(neighbour, 0)));
            const double ratio = contrast(fill, around);
            QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1 : 1 between %2 and %3")
                                                  .arg(ratio)
                                                  .arg(fill.name(), around.name())));
            // The other rows keep the dark look.
            QVERIFY2(around.lightness() < 80, qPrintable(around.name()));
        }
        const double text = text_contrast(img, row, fill);
        QVERIFY2(text >= 4.5, qPrintable(QStringLiteral("text %1 : 1").arg(text)));
        // The list's palette says the same as its pixels (the style may shade the row a little).
        const QPalette p = view->palette();
        QVERIFY(contrast(p.color(QPalette::Highlight), p.color(QPalette::Base)) >= 3.0);
        QVERIFY(contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)) >= 4.5);
        box->hidePopup();
        QTRY_VERIFY(!view->isVisible());
    }
};

QTEST_MAIN(WindowKeyboardTest)
#include "window_keyboard_test.moc"
