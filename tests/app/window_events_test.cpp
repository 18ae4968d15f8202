// Which window events redraw the preview and which do not: keys in the address boxes,
// Return and focus leaving the number fields, envelope and font picks, typed numbers, and a
// drag on the preview.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "preview_canvas.h"
#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

namespace {
// The six number fields in the order returnAndFocusOutInEachEntryRedraw walks them; each one's
// typed digit is checked afterwards in the block of the size shown.
const char* const ENTRIES[] = {"from_size", "from_x", "from_y", "to_size", "to_x", "to_y"};
// Labels that key both the settings blocks and the envelope choice: TEN is the size the window
// opens on, and SMALL is item 1 of cb_env, as the pick tests show.
const std::string TEN = "#10 (9.5 x 4.125)";
const std::string SMALL = "6-3/4 (6.5 x 3.625)";
} // namespace

// Each test opens the window on DEFAULTS and counts preview_drawn signals through
// CountingWindow::draws. It reads the gathered values back from settings_, the same Settings
// object the window was built on.
class WindowEventsTest : public WindowTestBase {
    Q_OBJECT

    CountingWindow* open() { return open_window(true, true); }
    QLineEdit* entry(const char* name) { return w_->findChild<QLineEdit*>(QLatin1String(name)); }
    QComboBox* box(const char* name) { return w_->findChild<QComboBox*>(QLatin1String(name)); }
    // The Block the window gathers into for the size with this label, read from the record the
    // test owns.
    Block& block(const std::string& label) { return *settings_.block(label); }

  private slots:
    // Runs before each test. settings_ must hold DEFAULTS before open() because the window is
    // built from it. The single printer name gives cb_printer a list of one item, which
    // typingInPrinterOrFontBoxFiresNothing checks.
    void init() {
        QVERIFY(start_fresh());
        settings_ = DEFAULTS();
        fake_.printers = {"HL-L2370DW"};
    }
    void cleanup() { QVERIFY(close_window()); }

    // A redraw follows each key release in an address box, modifier keys included. "ab" is two
    // clicks, so two redraws. Left is one press and release, so one more. A bare Shift press adds
    // none, and its release adds one.
    void keyReleaseInAnAddressBoxRedraws() {
        auto* w = open();
        QVERIFY(w);
        w->from_box()->setFocus();
        QTRY_VERIFY(w->from_box()->hasFocus());
        // Puts the caret after the last line so the typed letters join "00000".
        w->from_box()->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->from_box(), "ab");
        QCOMPARE(w->draws, 2);
        QCOMPARE(block(TEN).from_text, "Your Name\n123 Main St\nFernhollow, ST 00000ab");

        w->to_box()->setFocus();
        QTRY_VERIFY(w->to_box()->hasFocus());
        QCOMPARE(w->draws, 2); // leaving a text box is not an event
        QTest::keyClick(w->to_box(), Qt::Key_Left);
        QCOMPARE(w->draws, 3);
        QTest::keyPress(w->to_box(), Qt::Key_Shift);
        QCOMPARE(w->draws, 3);
        QTest::keyRelease(w->to_box(), Qt::Key_Shift);
        QCOMPARE(w->draws, 4);
    }

    // Shift+Return shows a new line in the box, so the block must hold one too.
    void shiftReturnInAnAddressBoxBreaksTheLine() {
        auto* w = open();
        QVERIFY(w);
        w->to_box()->setFocus();
        QTRY_VERIFY(w->to_box()->hasFocus());
        // Without this the new line would land wherever the caret was left, not after the last
        // address line.
        w->to_box()->moveCursor(QTextCursor::End);
        QTest::keyClick(w->to_box(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(w->to_box(), "USA");
        QCOMPARE(block(TEN).to_text, "Recipient Name\n456 Elm Street\nAnytown, ST 00000\nUSA");
    }

    // Per field, typing alone draws nothing, Return draws once and focus leaving draws again, so
    // each pass ends at before + 2.
    void returnAndFocusOutInEachEntryRedraw() {
        auto* w = open();
        QVERIFY(w);
        for (const char* name : ENTRIES) {
            QLineEdit* field = entry(name);
            const int before = w->draws;
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            QTest::keyClicks(field, "1"); // typing alone redraws nothing
            QCOMPARE(w->draws, before);
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(w->draws, before + 1);
            w->from_box()->setFocus();
            // The focus change arrives through the event loop, hence the retrying compare.
            QTRY_COMPARE(w->draws, before + 2); // the focus left the entry
        }
        // Each field was gathered with its typed digit.
        const Block& b = block(TEN);
        // The digit is appended to each field's shown value. from_size "10" becomes 101, kept as
        // an integer. from_x "0.25" becomes 0.251, and to_y "1.80" becomes 1.801.
        QCOMPARE(b.from_size, Number{std::int64_t{101}});
        QCOMPARE(b.from_x, Number{0.251});
        QCOMPARE(b.to_y, Number{1.801});
    }

    // The same text is typed into both boxes, and each box is then left by Return and a focus
    // move.
    void typingInPrinterOrFontBoxFiresNothing() {
        auto* w = open();
        QVERIFY(w);
        for (const char* name : {"cb_printer", "cb_font"}) {
            QLineEdit* edit = box(name)->lineEdit();
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            retype(edit, "Georgia"); // a listed family, typed
            QTest::keyClick(edit, Qt::Key_Return);
            w->to_box()->setFocus();
            QTRY_VERIFY(w->to_box()->hasFocus());
        }
        // No redraw, and the block keeps Arial although the font field holds the typed name.
        QCOMPARE(w->draws, 0);
        QCOMPARE(w->var(Var::font).get(), QStringLiteral("Georgia"));
        QCOMPARE(block(TEN).font, "Arial");
        // Neither box added the typed text to its list.
        QCOMPARE(box("cb_printer")->count(), 1);
        QCOMPARE(box("cb_font")->count(), 8);
    }

    // A pick redraws even when it repeats the item already shown: font item 4 twice gives two
    // draws, and cb_env item 0, the size on show, gives a third.
    void picksRedrawAlsoOfTheItemShown() {
        auto* w = open();
        QVERIFY(w);
        pick(box("cb_font"), 4); // Georgia
        QCOMPARE(w->draws, 1);
        QCOMPARE(block(TEN).font, "Georgia");
        pick(box("cb_font"), 4);
        QCOMPARE(w->draws, 2);
        pick(box("cb_env"), 0); // the size already shown
        QCOMPARE(w->draws, 3);
        pick(box("cb_env"), 1);
        QCOMPARE(w->draws, 4);
        QCOMPARE(w->var(Var::envelope).get(), QString::fromStdString(SMALL));
    }

    // Changes made from code, push_block and the Save and Print buttons emit no preview_drawn;
    // Print still hands exactly one job to the fake.
    void settingValuesFromCodeOrPressingButtonsDoesNotRedraw() {
        auto* w = open();
        QVERIFY(w);
        MainWindowTestPeer::push_block(*w);
        w->var(Var::printer).set(QStringLiteral("Somewhere"));
        w->var(Var::font).set(QStringLiteral("Verdana"));
        w->var(Var::from_x).set(QStringLiteral("2"));
        QTest::mouseClick(w->findChild<QPushButton*>("save_button"), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton*>("print_button"), Qt::LeftButton);
        QCOMPARE(w->draws, 0);
        QCOMPARE(fake_.jobs.size(), 1u);
    }

    // A re-pick or another size refills the form without gathering what was typed.
    void switchingSizesKeepsEachSizesGatheredValues() {
        auto* w = open();
        QVERIFY(w);
        // Gathered into TEN by Return, so it must come back as 1.50 later.
        retype(entry("from_x"), "1.5");
        QTest::keyClick(entry("from_x"), Qt::Key_Return);
        retype(entry("to_size"), "10pt"); // typed, not parsable
        retype(entry("from_y"), "0.9");   // typed, never gathered

        // Filling the form from SMALL's block shows its own values: from_x 0.20 and to_size 11.
        // TEN keeps the gathered 1.5, and from_y stays 0.25 because "0.9" was never gathered.
        pick(box("cb_env"), 1);
        QCOMPARE(w->var(Var::from_x).get(), QStringLiteral("0.20"));
        QCOMPARE(w->var(Var::to_size).get(), QStringLiteral("11"));
        QCOMPARE(block(TEN).from_x, Number{1.5});
        QCOMPARE(block(TEN).from_y, Number{0.25});
        retype(entry("to_x"), "2");
        QTest::keyClick(entry("to_x"), Qt::Key_Return);

        // Back on TEN, the typed-only "0.9" and "10pt" are gone: from_y shows 0.25 and to_size
        // shows 12. SMALL kept its gathered to_x of 2.
        pick(box("cb_env"), 0);
        QCOMPARE(w->var(Var::from_x).get(), QStringLiteral("1.50"));
        QCOMPARE(w->var(Var::from_y).get(), QStringLiteral("0.25"));
        QCOMPARE(w->var(Var::to_size).get(), QStringLiteral("12"));
        QCOMPARE(block(SMALL).to_x, Number{2.0});
        // None of these switches writes the settings: no settings folder appears under the home.
        QVERIFY(!std::filesystem::exists(settings_dir(fs_path(*home_))));
    }

    void typedFontIsDroppedByAnEnvelopePick() {
        auto* w = open();
        QVERIFY(w);
        // Typed but never gathered, so the pick below refills the field with the block's Arial.
        retype(box("cb_font")->lineEdit(), "Papyrus");
        pick(box("cb_env"), 1);
        QCOMPARE(w->var(Var::font).get(), QStringLiteral("Arial"));
        QCOMPARE(block(TEN).font, "Arial");
        QCOMPARE(block(SMALL).font, "Arial");
        pick(box("cb_env"), 0);
        QCOMPARE(w->var(Var::font).get(), QStringLiteral("Arial"));
    }

    // Bad text in one field leaves that field of the block and takes the others.
    void unparsableFieldsArePassedOver() {
        // One Return in to_y gathers all six fields. Each unparsable one keeps its block value:
        // 1e400, inf, nan, 3000000000 and the non-ASCII digit are all passed over. " 2.5 " is
        // taken once its spaces are trimmed.
        auto* w = open();
        QVERIFY(w);
        retype(entry("from_size"), "1e400");
        retype(entry("from_x"), "inf");
        retype(entry("from_y"), "nan");
        retype(entry("to_size"), "3000000000");
        retype(entry("to_x"), QString::fromUtf8("\xd9\xa3")); // ARABIC-INDIC DIGIT THREE
        retype(entry("to_y"), " 2.5 ");
        QTest::keyClick(entry("to_y"), Qt::Key_Return);
        const Block& b = block(TEN);
        QCOMPARE(b.from_size, Number{std::int64_t{10}});
        QCOMPARE(b.from_x, Number{0.25});
        QCOMPARE(b.from_y, Number{0.25});
        QCOMPARE(b.to_size, Number{std::int64_t{12}});
        QCOMPARE(b.to_x, Number{3.9});
        QCOMPARE(b.to_y, Number{2.5});
        QCOMPARE(w->var(Var::from_x).get(),
                 QStringLiteral("inf")); // the field keeps what was typed
        // A bad field shows no error; the status line keeps its usual hint.
        QCOMPARE(w->var(Var::status).get(),
                 QStringLiteral("Drag an address on the preview to reposition it."));
    }

    void dragWritesTheFieldsAndGathersWithoutRedraw() {
        auto* w = open();
        QVERIFY(w);
        // The From text's corner is 10 + 0.25 * 90 pixels in; move it half an inch each way.
        const QPoint grab(40, 40), drop(85, 85);
        QTest::mousePress(w->canvas(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(w->canvas(), drop);
        QTest::mouseRelease(w->canvas(), Qt::LeftButton, {}, drop);
        // At 90 pixels per inch the 45-pixel move is half an inch, so 0.25 + 0.5 gives 0.75 on
        // both axes. The fields are written and gathered once the drag is released, with no
        // preview_drawn.
        QTRY_COMPARE(w->var(Var::from_x).get(), QStringLiteral("0.75"));
        QCOMPARE(w->var(Var::from_y).get(), QStringLiteral("0.75"));
        QCOMPARE(block(TEN).from_x, Number{0.75});
        QCOMPARE(block(TEN).from_y, Number{0.75});
        QCOMPARE(w->draws, 0);

        // The signal the canvas sends on a drop, emitted by hand for the To side. It writes the
        // fields as given and gathers 0.00 into to_y without a redraw.
        emit w->canvas()->address_dropped(FieldSide::to, QStringLiteral("4.00"),
                                          QStringLiteral("0.00"));
        QCOMPARE(w->var(Var::to_x).get(), QStringLiteral("4.00"));
        QCOMPARE(block(TEN).to_y, Number{0.0});
        QCOMPARE(w->draws, 0);
    }
};

QTEST_MAIN(WindowEventsTest)
#include "window_events_test.moc"
