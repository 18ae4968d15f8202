// Small screens, keyboard use, the field layout, and texts kept whole: no minimum size,
// Tab out of the address boxes, a visible focus on every control, long values showing
// their beginning, unedited addresses given back byte for byte, names of any length.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

#include <cmath>
#include <fstream>
#include <sstream>

#include "style.h"
#include <QScreen>

#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

namespace {
const std::string TEN = "#10 (9.5 x 4.125)";
const std::string SMALL = "6-3/4 (6.5 x 3.625)";

// Every accessible object below `iface` that takes the keyboard focus, the control itself
// and not its parts (an editable box's line edit, a list that is not open).
void focusable(QAccessibleInterface* iface, QList<QAccessibleInterface*>& out) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* c = iface->child(i);
        if (!c || c->state().invisible)
            continue;
        if (c->state().focusable) {
            out << c;
            continue;
        }
        focusable(c, out);
    }
}

// How many pixels of `colour` lie on the widget's outermost one-pixel ring.
int ring_pixels(QWidget* w, const QColor& colour) {
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y : {0, img.height() - 1})
            n += QColor(img.pixel(x, y)) == colour;
    return n;
}
} // namespace

class WindowAccessTest : public WindowTestBase {
    Q_OBJECT

    CountingWindow* open() { return open_window(true, true); }
    template <class T> T* child(const char* name) { return w_->findChild<T*>(QLatin1String(name)); }

  private slots:
    void init() {
        QVERIFY(start_fresh());
        settings_ = DEFAULTS();
    }
    void cleanup() { QVERIFY(close_window()); }

    // At its content's size where the screen has room, else within the screen's free area
    // (less a frame not yet known); the test screen is narrower than the window's content.
    void windowOpensAtItsContentAndShrinks() {
        auto* w = open_window(true, false, false);
        QVERIFY(w);
        const QSize room = w->screen()->availableGeometry().size();
        QVERIFY(w->sizeHint().width() > room.width());
        QVERIFY(w->frameGeometry().width() <= room.width());
        QVERIFY(w->width() >= room.width() - 16);
        QCOMPARE(w->height(), w->sizeHint().height());
        QCOMPARE(w->minimumSize(), QSize(0, 0));
        w->resize(1024, 400);
        QTRY_COMPARE(w->size(), QSize(1024, 400));
        w->resize(300, 200);
        QTRY_COMPARE(w->size(), QSize(300, 200));
    }

    // What a screen reader says for each control: the words a sighted user reads, and the
    // label beside it tied to it.
    void everyControlHasItsName_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("label");
        const struct {
            const char* object;
            const char* name;
            QAccessible::Role role;
            const char* label;
        } rows[] = {
            {"cb_printer", "Printer", QAccessible::ComboBox, "Printer:"},
            {"cb_env", "Envelope", QAccessible::ComboBox, "Envelope:"},
            {"cb_font", "Font", QAccessible::ComboBox, "Font:"},
            {"txt_from", "Return address (From)", QAccessible::EditableText,
             "RETURN ADDRESS (From)"},
            {"from_size", "From size in points", QAccessible::EditableText, "Size (pt):"},
            {"from_x", "From X in inches", QAccessible::EditableText, "X (in):"},
            {"from_y", "From Y in inches", QAccessible::EditableText, "Y (in):"},
            {"txt_to", "To address", QAccessible::EditableText, "TO ADDRESS"},
            {"to_size", "To size in points", QAccessible::EditableText, "Size (pt):"},
            {"to_x", "To X in inches", QAccessible::EditableText, "X (in):"},
            {"to_y", "To Y in inches", QAccessible::EditableText, "Y (in):"},
            {"save_button", "Save Settings", QAccessible::Button, ""},
            {"print_button", "PRINT ENVELOPE", QAccessible::Button, ""},
            {"canvas", "Preview", QAccessible::Graphic, ""},
        };
        for (const auto& r : rows)
            QTest::newRow(r.object) << QString::fromLatin1(r.object) << QString::fromLatin1(r.name)
                                    << int(r.role) << QString::fromLatin1(r.label);
    }
    void everyControlHasItsName() {
        fake_.printers = {"HL-L2370DW"};
        QFETCH(QString, object);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, label);
        auto* w = open();
        QVERIFY(w);
        auto* control = w->findChild<QWidget*>(object);
        QVERIFY(control);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface);
        QCOMPARE(int(iface->role()), role);
#ifndef _WIN32
        // Qt on Linux names a combo box by its value, as other Linux toolkits do, and gives
        // its label by the relation checked below; Windows takes the name given.
        if (role == QAccessible::ComboBox)
            name = w->findChild<QComboBox*>(object)->currentText();
#endif
        QVERIFY(!name.isEmpty());
        QCOMPARE(iface->text(QAccessible::Name), name);
        if (label.isEmpty())
            return;
        QLabel* tied = nullptr;
        for (QLabel* l : w->findChildren<QLabel*>())
            if (l->buddy() == control)
                tied = l;
        QVERIFY(tied);
        QCOMPARE(tied->text(), label);
        // A screen reader learns the tie from the control's relations.
        bool labelled = false;
        for (const auto& [other, relation] : iface->relations(QAccessible::Label))
            labelled = labelled || other->object() == tied;
        QVERIFY(labelled);
    }

    void theWindowAndTheStatusLineHaveTheirRoles() {
        auto* w = open();
        QVERIFY(w);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Brindlewick - Posquill v1.1"));
        QAccessibleInterface* status =
            QAccessible::queryAccessibleInterface(child<QLabel>("status"));
        QCOMPARE(status->role(), QAccessible::StatusBar);
        QCOMPARE(status->text(QAccessible::Name), w->var(Var::status).get());
    }

    // Every control the Tab key reaches has a name of its own.
    void focusableControlsHaveUniqueNames() {
        fake_.printers = {"HL-L2370DW"};
        auto* w = open();
        QVERIFY(w);
        QList<QAccessibleInterface*> found;
        focusable(QAccessible::queryAccessibleInterface(w), found);
        QSet<QString> names;
        for (QAccessibleInterface* c : found) {
            const QString name = c->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), c->object()->metaObject()->className());
            QVERIFY2(!names.contains(name), qPrintable(name));
            names << name;
        }
        QCOMPARE(found.size(), 13);
    }

    // The preview says what it shows and follows the fields.
    void thePreviewDescribesItself() {
        auto* w = open();
        QVERIFY(w);
        const QString first = QString::fromStdString(
            settings_.block(TEN)->from_text.substr(0, settings_.block(TEN)->from_text.find('\n')));
        QAccessibleInterface* preview =
            QAccessible::queryAccessibleInterface(child<QWidget>("canvas"));
        const QString text = preview->text(QAccessible::Description);
        QVERIFY2(text.startsWith(QStringLiteral("Envelope #10 (9.5 x 4.125). Return address \"") +
                                 first + QStringLiteral("\" at X 0.25 in, Y 0.25 in.")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("at X 3.90 in, Y 1.80 in.")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("X and Y fields")));
        auto* to_x = child<QLineEdit>("to_x");
        retype(to_x, QStringLiteral("2,5"));
        QTest::keyClick(to_x, Qt::Key_Return);
        QVERIFY2(preview->text(QAccessible::Description)
                     .contains(QStringLiteral("at X 2.50 in, Y 1.80 in.")),
                 qPrintable(preview->text(QAccessible::Description)));
    }

    // A number the program cannot read is shown as such, and reads well; leaving its field
    // puts the same words, with the field's name, in the status line.
    void anUnusableNumberShowsItself_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note"); // empty: usable
        const QString nan = QStringLiteral("not a number; the previous value is kept");
        const QString range = QStringLiteral("out of range; the previous value is kept");
        QTest::newRow("decimal comma") << "from_x"
                                       << "1,5" << QString();
        QTest::newRow("thousands") << "from_x"
                                   << "1,500" << nan;
        QTest::newRow("point and comma") << "to_y"
                                         << "1.5,0" << nan;
        QTest::newRow("letters") << "to_x"
                                 << "abc" << nan;
        QTest::newRow("infinity word") << "to_x"
                                       << "inf" << nan;
        QTest::newRow("position beyond doubles") << "from_y"
                                                 << "1e400" << range;
        QTest::newRow("negative beyond doubles") << "to_x"
                                                 << "-1e400" << range;
        QTest::newRow("position tiny") << "to_x"
                                       << "1e-400" << QString();
        QTest::newRow("empty size") << "from_size"
                                    << "" << nan;
        QTest::newRow("size 2^31 - 1") << "to_size"
                                       << "2147483647" << QString();
        QTest::newRow("size 2^31") << "to_size"
                                   << "2147483648" << range;
        QTest::newRow("size below -2^31") << "from_size"
                                          << "-2147483649" << range;
        QTest::newRow("size beyond 32 bits") << "to_size"
                                             << "3000000000" << range;
        QTest::newRow("size beyond doubles") << "to_size"
                                             << "1e400" << range;
        QTest::newRow("size with comma") << "to_size"
                                         << "14,5" << QString();
    }
    void anUnusableNumberShowsItself() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, note);
        auto* w = open();
        QVERIFY(w);
        auto* entry = child<QLineEdit>(qPrintable(field));
        const Block before = *settings_.block(TEN);
        entry->setFocus(Qt::TabFocusReason);
        retype(entry, text);
        QTest::keyClick(entry, Qt::Key_Return);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(entry);
        const QColor shown = entry->palette().color(QPalette::Text);
        QCOMPARE(iface->text(QAccessible::Description), note);
        QCOMPARE(entry->toolTip(), note);
        if (note.isEmpty()) {
            QCOMPARE(shown, QColor(FG));
            QVERIFY(!(*settings_.block(TEN) == before));
        } else {
            QCOMPARE(shown, QColor(WARN_FG));
            QVERIFY(contrast(shown, entry->palette().color(QPalette::Base)) >= 4.5);
            QCOMPARE(*settings_.block(TEN), before);
        }
        // Return redraws without a word; leaving the field names it and says why.
        auto* status = child<QLabel>("status");
        QCOMPARE(status->text(),
                 QStringLiteral("Drag an address on the preview to reposition it."));
        QTest::keyClick(entry, Qt::Key_Tab);
        QTRY_VERIFY(!entry->hasFocus());
        QCOMPARE(status->text(),
                 note.isEmpty() ? QStringLiteral("Drag an address on the preview to reposition it.")
                                : entry->accessibleName() + QStringLiteral(": ") + note);
        // Filling the form again shows the block's value, no longer marked.
        pick(child<QComboBox>("cb_env"), 0);
        QCOMPARE(iface->text(QAccessible::Description), QString());
        QCOMPARE(entry->palette().color(QPalette::Text), QColor(FG));
    }

    void tabMovesTheFocusOutOfAnAddressBox() {
        auto* w = open();
        QVERIFY(w);
        const std::string before = settings_.block(TEN)->from_text;
        w->from_box()->setFocus();
        QTRY_VERIFY(w->from_box()->hasFocus());
        QTest::keyClick(w->from_box(), Qt::Key_Tab);
        QTRY_VERIFY(!w->from_box()->hasFocus());
        QVERIFY(!w->from_box()->toPlainText().contains(QLatin1Char('\t')));
        w->to_box()->setFocus();
        QTRY_VERIFY(w->to_box()->hasFocus());
        QTest::keyClick(w->to_box(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(!w->to_box()->hasFocus());
        QVERIFY(!w->to_box()->toPlainText().contains(QLatin1Char('\t')));
        QCOMPARE(settings_.block(TEN)->from_text, before);
    }

    // Each kind of control draws the focus ring while it has the focus, and only then.
    void everyControlShowsItsFocus_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"cb_printer", "cb_env", "cb_font", "txt_from", "from_x",
                                 "save_button", "print_button"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyControlShowsItsFocus() {
        QFETCH(QString, name);
        fake_.printers = {"HL-L2370DW"};
        auto* w = open();
        QVERIFY(w);
        auto* control = w->findChild<QWidget*>(name);
        QVERIFY(control);
        // The address box draws its ring on the part that shows the text.
        QWidget* painted = control == w->from_box() ? w->from_box()->viewport() : control;
        const QColor ring(FOCUS_RING);
        w->to_box()->setFocus();
        QTRY_VERIFY(w->to_box()->hasFocus());
        QCOMPARE(ring_pixels(painted, ring), 0);
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        QTRY_VERIFY2(ring_pixels(painted, ring) > painted->width(), qPrintable(name));
    }

    void longValuesShowTheirBeginning() {
        settings_.printer = "Brother HL-L2370DW series on the second floor, next to the kitchen";
        settings_.block(TEN)->from_x = -12345.5;
        settings_.block(TEN)->to_y = -1e308;
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(child<QComboBox>("cb_printer")->lineEdit()->cursorPosition(), 0);
        for (const char* name : {"from_x", "to_y"}) {
            auto* entry = child<QLineEdit>(name);
            QVERIFY(entry->text().startsWith(QLatin1Char('-')));
            // The minus sign is on screen: the field is scrolled to its start.
            QCOMPARE(entry->cursorPosition(), 0);
        }
        // A value that fits keeps the cursor at its end, where typing continues it.
        QCOMPARE(child<QLineEdit>("from_y")->cursorPosition(), 4);
    }

    // Qt adds an indent of its own to a framed label; the status text starts 8 pixels in.
    void statusTextStartsEightPixelsIn() {
        auto* w = open();
        QVERIFY(w);
        auto* status = child<QLabel>("status");
        w->var(Var::status).set(QStringLiteral("IIII"));
        const QImage img = status->grab().toImage();
        int first = -1;
        for (int x = 0; x < img.width() && first < 0; ++x)
            for (int y = 0; y < img.height(); ++y)
                if (QColor(img.pixel(x, y)) != QColor(STATUS_BG)) {
                    first = x;
                    break;
                }
        QVERIFY2(first >= 8 && first <= 9, qPrintable(QString::number(first)));
    }

    // Each field label sits as close to its entry as "Size (pt):" does.
    void labelsSitNextToTheirEntries() {
        auto* w = open();
        QVERIFY(w);
        for (const char* prefix : {"from", "to"}) {
            QList<int> gaps;
            for (const char* field : {"_size", "_x", "_y"}) {
                auto* entry = child<QLineEdit>((std::string(prefix) + field).c_str());
                QLabel* label = nullptr;
                for (QLabel* l : w->findChildren<QLabel*>()) {
                    const QPoint at = l->mapTo(w, QPoint());
                    const QPoint e = entry->mapTo(w, QPoint());
                    if (at.x() < e.x() &&
                        qAbs(at.y() + l->height() / 2 - e.y() - entry->height() / 2) < 4 &&
                        (!label || at.x() > label->mapTo(w, QPoint()).x()))
                        label = l;
                }
                QVERIFY(label);
                const int text_end = label->mapTo(w, QPoint()).x() +
                                     label->fontMetrics().horizontalAdvance(label->text());
                gaps << entry->mapTo(w, QPoint()).x() - text_end;
            }
            QCOMPARE(gaps[1], gaps[0]);
            QCOMPARE(gaps[2], gaps[0]);
            QVERIFY2(gaps[0] <= 12, qPrintable(QString::number(gaps[0])));
        }
    }

    // An address the user did not edit is gathered and saved exactly as it was loaded.
    void uneditedAddressesAreKeptVerbatim() {
        const std::string odd = "A\r\nB\rC\xe2\x80\xa8"
                                "D\xe2\x80\xa9"
                                "E";
        const std::string frames = "x\xef\xb7\x90y\xef\xb7\x91z";
        settings_.block(TEN)->from_text = odd;
        settings_.block(TEN)->to_text = frames;
        auto* w = open();
        QVERIFY(w);
        // Keys that change nothing still redraw, and gather.
        w->from_box()->setFocus();
        QTRY_VERIFY(w->from_box()->hasFocus());
        QTest::keyClick(w->from_box(), Qt::Key_Right);
        QTest::mouseClick(child<QPushButton>("save_button"), Qt::LeftButton);
        QVERIFY(w->errors.empty());
        Settings saved = load_settings(settings_file(home()));
        QCOMPARE(saved.block(TEN)->from_text, odd);
        QCOMPARE(saved.block(TEN)->to_text, frames);

        // An edit keeps what it did not touch as loaded; undoing it gives back the loaded text.
        QTest::keyClick(w->from_box(), Qt::Key_Z);
        QCOMPARE(settings_.block(TEN)->from_text, "Az" + odd.substr(1));
        QTest::keyClick(w->from_box(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(settings_.block(TEN)->from_text, odd);
    }

    void namesHaveNoLengthCap() {
        const std::string font(40000, 'f');
        const std::string printer(40000, 'p');
        settings_.block(TEN)->font = font;
        settings_.printer = printer;
        auto* w = open();
        QVERIFY(w);
        QTest::mouseClick(child<QPushButton>("save_button"), Qt::LeftButton);
        QVERIFY(w->errors.empty());
        const Settings saved = load_settings(settings_file(home()));
        QCOMPARE(saved.block(TEN)->font.size(), font.size());
        QCOMPARE(saved.printer.size(), printer.size());
        // Typing past the old cap keeps every character too.
        QLineEdit* edit = child<QComboBox>("cb_font")->lineEdit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->end(false);
        QTest::keyClicks(edit, "gg");
        QCOMPARE(edit->text().size(), 40002);
    }

    // A long line without a blank wraps at any character, which keeps the layout linear;
    // ordinary text still wraps at word boundaries, as the box always showed it.
    void longLinesWrapAnywhereOrdinaryTextAtWords() {
        settings_.block(TEN)->from_text = std::string(100000, 'a');
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->from_box()->wordWrapMode(), QTextOption::WrapAnywhere);
        QCOMPARE(w->to_box()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(settings_.block(TEN)->from_text, std::string(100000, 'a'));

        // A paste of a long line switches before the text is laid out.
        QMimeData paste;
        paste.setText(QString(300000, QLatin1Char('b')));
        w->to_box()->setFocus();
        QTRY_VERIFY(w->to_box()->hasFocus());
        QApplication::clipboard()->setMimeData(new QMimeData);
        QApplication::clipboard()->setText(paste.text());
        QTest::keyClick(w->to_box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w->to_box()->wordWrapMode(), QTextOption::WrapAnywhere);
        QVERIFY(settings_.block(TEN)->to_text.find(std::string(300000, 'b')) != std::string::npos);

        // The other size's ordinary text is wrapped at words again.
        pick(w->findChild<QComboBox*>("cb_env"), 1);
        QCOMPARE(w->from_box()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
};

QTEST_MAIN(WindowAccessTest)
#include "window_access_test.moc"
