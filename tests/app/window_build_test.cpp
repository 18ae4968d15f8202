// The window as it starts: values, printer box, icon, layout on screen and colours.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <stdexcept>

#include "preview_canvas.h"
#include "style.h"
#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

class WindowBuildTest : public WindowTestBase {
    Q_OBJECT

    CountingWindow* open(bool have_win32 = true) { return open_window(have_win32, false); }
    template <class T> T* child(const char* name) { return w_->findChild<T*>(QLatin1String(name)); }
    QStringList items(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

  private slots:
    void init() {
        QVERIFY(start_fresh());
        settings_ = load_settings(settings_file(home()));
    }
    void cleanup() { QVERIFY(close_window()); }

    void startsWithTheFactoryValues() {
        fake_.printers = {"Front Desk Laser", "HL-L2370DW"};
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Brindlewick - Posquill v1.1"));
        QCOMPARE(w->var(Var::envelope).get(), QStringLiteral("#10 (9.5 x 4.125)"));
        QCOMPARE(w->var(Var::font).get(), QStringLiteral("Arial"));
        QCOMPARE(w->var(Var::printer).get(), QStringLiteral("HL-L2370DW"));
        const QStringList fields{w->var(Var::from_size).get(), w->var(Var::from_x).get(),
                                 w->var(Var::from_y).get(),    w->var(Var::to_size).get(),
                                 w->var(Var::to_x).get(),      w->var(Var::to_y).get()};
        QCOMPARE(fields, (QStringList{"10", "0.25", "0.25", "12", "3.90", "1.80"}));
        QCOMPARE(w->from_box()->toPlainText(),
                 QStringLiteral("Your Name\n123 Main St\nFernhollow, ST 00000"));
        QCOMPARE(w->to_box()->toPlainText(),
                 QStringLiteral("Recipient Name\n456 Elm Street\nAnytown, ST 00000"));
        // The first redraw replaced "Ready." with its hint.
        QCOMPARE(w->var(Var::status).get(),
                 QStringLiteral("Drag an address on the preview to reposition it."));
        QCOMPARE(items(child<QComboBox>("cb_env")),
                 (QStringList{"#10 (9.5 x 4.125)", "6-3/4 (6.5 x 3.625)"}));
        QCOMPARE(items(child<QComboBox>("cb_font")),
                 (QStringList{"Arial", "Calibri", "Times New Roman", "Courier New", "Georgia",
                              "Verdana", "Segoe UI", "Lucida Console"}));
        QCOMPARE(items(child<QComboBox>("cb_printer")),
                 (QStringList{"Front Desk Laser", "HL-L2370DW"}));
        QVERIFY(child<QComboBox>("cb_printer")->isEditable());
        QVERIFY(!child<QComboBox>("cb_env")->isEditable());
        QVERIFY(child<QComboBox>("cb_font")->isEditable());
        QCOMPARE(fake_.list_calls, 1);
        QVERIFY(w->errors.empty());
        // Nothing is written before a save.
        QVERIFY(!std::filesystem::exists(settings_dir(fs_path(*home_))));
    }

    void printerBoxStartsOnTheRule_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<QString>("system_default");
        QTest::addColumn<QString>("shown");
        const QStringList three{"Front Desk Laser", "Brother Colour Jet", "HL-L2370DW"};
        const QStringList plain{"Front Desk Laser", "Label", "Office"};
        // Which name the rule admits is checked with the rule in the printing tests; here
        // only that the window applies it, with the system's default, when nothing is stored.
        QTest::newRow("rule applied") << "" << three << ""
                                      << "Brother Colour Jet";
        QTest::newRow("no printers") << "" << QStringList{} << ""
                                     << "";
        QTest::newRow("stored kept") << "Old Office Laser" << three << "Office"
                                     << "Old Office Laser";
        QTest::newRow("system default") << "" << plain << "Office"
                                        << "Office";
    }
    void printerBoxStartsOnTheRule() {
        QFETCH(QString, stored);
        QFETCH(QStringList, printers);
        QFETCH(QString, system_default);
        QFETCH(QString, shown);
        settings_.printer = stored.toStdString();
        fake_.system_default = system_default.toStdString();
        for (const QString& p : printers)
            fake_.printers.push_back(p.toStdString());
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::printer).get(), shown);
        QCOMPARE(items(child<QComboBox>("cb_printer")), printers);
        // The rule only shows its choice; the record changes at a save.
        QCOMPARE(QString::fromStdString(settings_.printer), stored);
    }

    // A list that could not be read: the status line says so and why, in place of the drag
    // hint; the box stays open to a typed name.
    void aListThatCouldNotBeReadIsSaid() {
        fake_.list_failure = "The CUPS print server 127.0.0.1:6310 does not answer.";
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::status).get(),
                 QStringLiteral("The printer list could not be read: the CUPS print server "
                                "127.0.0.1:6310 does not answer."));
        QCOMPARE(child<QComboBox>("cb_printer")->count(), 0);
        QVERIFY(child<QComboBox>("cb_printer")->isEditable());
    }

    void printerListingFailuresGiveAnEmptyList() {
        fake_.printers = {"HL-L2370DW"};
        fake_.listing_throws = true;
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::printer).get(), QString());
        QCOMPARE(child<QComboBox>("cb_printer")->count(), 0);
        w_.reset();

        // Without Windows printing the list is not even asked for.
        fake_ = FakePrinting{};
        fake_.printers = {"HL-L2370DW"};
        w = open(false);
        QVERIFY(w);
        QCOMPARE(fake_.list_calls, 0);
        QCOMPARE(child<QComboBox>("cb_printer")->count(), 0);
    }

    void unknownStoredEnvelopeShowsTheFirstSize() {
        settings_.envelope = "C5 (9.0 x 6.4)";
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::envelope).get(), QStringLiteral("#10 (9.5 x 4.125)"));
        QCOMPARE(w->var(Var::from_size).get(), QStringLiteral("10"));
        QCOMPARE(&MainWindowTestPeer::current_block(*w), settings_.block("#10 (9.5 x 4.125)"));
    }

    void iconIsTakenWhenItLoadsAndSkippedSilentlyOtherwise() {
        QVERIFY(open()->windowIcon().isNull()); // missing
        w_.reset();

        const std::filesystem::path icon = icon_path(fs_path(*home_));
        std::filesystem::create_directories(icon.parent_path());
        const QString path = QString::fromStdU16String(icon.u16string());
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not an icon at all");
        }
        auto* w = open();
        QVERIFY(w);
        QVERIFY(w->windowIcon().isNull());
        QVERIFY(w->errors.empty());
        w_.reset();

        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor("#2d6a2d"));
        const QByteArray format =
            QImageWriter::supportedImageFormats().contains("ico") ? "ico" : "png";
        QVERIFY(image.save(path, format.constData()));
        w = open();
        QVERIFY(w);
        QVERIFY(!w->windowIcon().isNull());
    }

    // Without the user's own icon the window takes the package's, from the hicolor theme under
    // the icon folders; the user's own wins over it.
    void packageIconIsTakenWhereTheUserHasNone() {
        const QStringList paths = QIcon::themeSearchPaths();
        const auto restore = qScopeGuard([&] { QIcon::setThemeSearchPaths(paths); });
        const QString icons = QString::fromStdU16String((home() / "icons").u16string());
        const QString at48 = icons + QStringLiteral("/hicolor/48x48/apps");
        QVERIFY(QDir().mkpath(at48));
        QImage packaged(48, 48, QImage::Format_ARGB32);
        packaged.fill(QColor("#2d6a2d"));
        QVERIFY(packaged.save(at48 + QStringLiteral("/posquill.png"), "png"));
        QIcon::setThemeSearchPaths({icons});
        const auto colour = [](const QIcon& icon) {
            return icon.pixmap(16, 16).toImage().pixelColor(8, 8).name();
        };

        auto* w = open();
        QVERIFY(w);
        QCOMPARE(colour(w->windowIcon()), QStringLiteral("#2d6a2d"));
        w_.reset();

        const std::filesystem::path own = icon_path(home());
        std::filesystem::create_directories(own.parent_path());
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor("#ff0000"));
        QVERIFY(image.save(QString::fromStdU16String(own.u16string()), "png"));
        w = open();
        QVERIFY(w);
        QCOMPARE(colour(w->windowIcon()), QStringLiteral("#ff0000"));
    }

    void resizingLeavesTheContentAtTopLeft() {
        auto* w = open();
        QVERIFY(w);
        const QPoint box = w->from_box()->mapTo(w, QPoint());
        const QPoint canvas = w->canvas()->mapTo(w, QPoint());
        const QSize canvas_size = w->canvas()->size();
        w->resize(w->width() + 400, w->height() + 300);
        QTRY_COMPARE(w->layout()->geometry(), w->rect());
        QCOMPARE(w->from_box()->mapTo(w, QPoint()), box);
        QCOMPARE(w->canvas()->mapTo(w, QPoint()), canvas);
        QCOMPARE(w->canvas()->size(), canvas_size);
    }

    void windowFollowsTheSizeOfItsContent() {
        auto* w = open();
        QVERIFY(w);
        const QSize large = w->size();
        QCOMPARE(large, w->sizeHint());
        pick(w->findChild<QComboBox*>("cb_env"), 1);
        QTRY_COMPARE(w->size(), w->sizeHint());
        QVERIFY(w->width() < large.width());
        pick(w->findChild<QComboBox*>("cb_env"), 0);
        QTRY_COMPARE(w->size(), large);
        // A size the user chose stays.
        w->resize(large + QSize(300, 200));
        QTRY_COMPARE(w->size(), large + QSize(300, 200));
        pick(w->findChild<QComboBox*>("cb_env"), 1);
        QCOMPARE(w->size(), large + QSize(300, 200));
    }

    void textsOfTheWindow() {
        auto* w = open();
        QVERIFY(w);
        QStringList labels;
        for (QLabel* l : w->findChildren<QLabel*>())
            labels << l->text();
        for (const char* text :
             {"Printer:", "Envelope:", "Font:", "RETURN ADDRESS (From)", "TO ADDRESS",
              "Size (pt):", "X (in):", "Y (in):", "PREVIEW  (drag addresses to move)"})
            QVERIFY2(labels.contains(QLatin1String(text)), text);
        QCOMPARE(labels.count(QStringLiteral("Size (pt):")), 2);
        QCOMPARE(child<QLabel>("loading_note")->text(),
                 QStringLiteral(
                     "Brother HL-L2370DW: load one envelope in the front manual feed slot,\n"
                     "print side UP, top (return-address) edge feeding in first / on the left.\n"
                     "If output is upside down, rotate the envelope 180 degrees in the slot."));
        QCOMPARE(child<QPushButton>("save_button")->text(), QStringLiteral("Save Settings"));
        QCOMPARE(child<QPushButton>("print_button")->text(), QStringLiteral("PRINT ENVELOPE"));
        // Size entries are five characters wide, position entries six.
        QVERIFY(child<QLineEdit>("from_size")->width() < child<QLineEdit>("from_x")->width());
        QCOMPARE(child<QLineEdit>("to_size")->width(), child<QLineEdit>("from_size")->width());
        // A combo box's text field holds its width in characters, and not a character more.
        for (auto [name, chars] : {std::pair{"cb_printer", 34}, {"cb_env", 20}, {"cb_font", 16}}) {
            auto* box = child<QComboBox>(name);
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = box->isEditable();
            const int field =
                box->style()
                    ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
                    .width();
            const int zero = box->fontMetrics().horizontalAdvance(QLatin1Char('0'));
            QVERIFY2(field >= chars * zero && field < (chars + 1) * zero, name);
        }
    }

    // Colours as they reach the screen, read from the painted window.
    void coloursOnScreen() {
        fake_.printers = {"HL-L2370DW", "Front Desk Laser"};
        auto* w = open();
        QVERIFY(w);
        const QImage shot = w->grab().toImage();
        auto at = [&](QWidget* widget, QPoint p) {
            return QColor(shot.pixel(widget->mapTo(w, p))).name();
        };
        auto* status = child<QLabel>("status");
        auto* save = child<QPushButton>("save_button");
        auto* print = child<QPushButton>("print_button");
        auto* entry = child<QLineEdit>("to_y");
        QCOMPARE(QColor(shot.pixel(2, 2)).name(), QString(BG));
        QCOMPARE(at(status, {status->width() - 3, status->height() / 2}), QString(STATUS_BG));
        QCOMPARE(at(save, {2, 2}), QString(SAVE_BG));
        QCOMPARE(at(print, {2, 2}), QString(PRINT_BG));
        QCOMPARE(at(entry, {entry->width() - 2, entry->height() / 2}), QString(FIELD_BG));
        QCOMPARE(at(w->to_box(), {w->to_box()->width() - 2, w->to_box()->height() - 2}),
                 QString(FIELD_BG));
        // The status line reaches the window's left edge, with the text 8 pixels in.
        QCOMPARE(status->mapTo(w, QPoint()).x(), 0);

        // Each combo box's field, read-only or not, and the list it opens (its last row is
        // not the current one).
        for (const char* name : {"cb_printer", "cb_env", "cb_font"}) {
            auto* box = child<QComboBox>(name);
            QCOMPARE(at(box, {box->width() - 30, 3}), QString(FIELD_BG));
            box->showPopup();
            QTRY_VERIFY(box->view()->isVisible());
            const QImage list = box->view()->grab().toImage();
            QCOMPARE(QColor(list.pixel(list.width() - 3, list.height() - 3)).name(),
                     QString(FIELD_BG));
            box->hidePopup();
        }
    }

    // Each box's list opens, holds the box's items and takes its colours; each box is as tall
    // as Qt makes one that keeps room for an icon, as the boxes always were. Where Qt lets
    // it, the list is made when a box first opens, not at start-up.
    void comboBoxesOpenTheirLists() {
        fake_.printers = {"HL-L2370DW"};
        QVERIFY(open());
        for (const char* name : {"cb_printer", "cb_env", "cb_font"}) {
            auto* box = child<QComboBox>(name);
#if !defined(Q_OS_WIN) && QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
            // Qt for Windows, and Qt 6.8 everywhere, make the list as the first item goes in.
            QVERIFY2(!box->findChild<QAbstractItemView*>(), name);
#endif
            QVERIFY2(box->count() > 0, name);

            QComboBox plain;
            plain.setStyle(box->style());
            plain.setFont(box->font());
            plain.setEditable(box->isEditable());
            plain.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            QCOMPARE(box->height(), plain.sizeHint().height());

            box->showPopup();
            QTRY_VERIFY2(box->view()->isVisible(), name);
            QCOMPARE(box->findChild<QAbstractItemView*>(), box->view());
            QCOMPARE(box->view()->model()->rowCount(), box->count());
            QCOMPARE(box->view()->palette().color(QPalette::Base).name(), QString(FIELD_BG));
            box->hidePopup();
            QTRY_VERIFY2(!box->view()->isVisible(), name);
        }
    }

    // An entry as wide as N characters shows N digits whole: the text does not scroll, so
    // its first digit is not cut off while the cursor stands after the last.
    void anEntryShowsAsManyDigitsAsItIsWide_data() {
        QTest::addColumn<int>("chars");
        QTest::newRow("5") << 5;
        QTest::newRow("6") << 6;
    }

    void anEntryShowsAsManyDigitsAsItIsWide() {
        QFETCH(int, chars);
        QVERIFY(open());
        auto* entry = child<QLineEdit>("to_y");
        set_width_chars(entry, chars);
        entry->clearFocus();
        entry->setText(QString(chars, u'0'));
        entry->setCursorPosition(chars);
        const QImage at_end = entry->grab().toImage();
        entry->setCursorPosition(0);
        QCOMPARE(entry->grab().toImage(), at_end);
    }
};

QTEST_MAIN(WindowBuildTest)
#include "window_build_test.moc"
