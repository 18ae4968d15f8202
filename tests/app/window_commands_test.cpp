// Save Settings and PRINT ENVELOPE end to end, the form filled from a settings file, and
// text that must survive every copy unchanged.
#include <clocale>
#include <fstream>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "window_fixture.h"

using namespace posquill;
using namespace posquill::testing;

namespace {
// TEN and SMALL are the two envelope names the window lists, in that order. They serve as keys
// into settings_.block() and as the values compared against the saved envelope and each print
// job's envelope.
const std::string TEN = "#10 (9.5 x 4.125)";
const std::string SMALL = "6-3/4 (6.5 x 3.625)";
const QString HINT = QStringLiteral("Drag an address on the preview to reposition it.");

// Creates any missing parent folders, then writes the bytes in binary mode so no newline
// translation happens. The tests use it to plant a readable file, an unparseable one, or a plain
// file where the settings folder belongs.
void write_file(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
} // namespace

// Each slot starts from init's fresh home and freshly loaded record. It may edit settings_ or
// fake_ before opening the window, then checks the outcome through var(), the errors list,
// fake_.jobs and the files on disk.
class WindowCommandsTest : public WindowTestBase {
    Q_OBJECT

    CountingWindow* open(bool have_win32 = true) { return open_window(have_win32, true); }
    // Looks up a line edit on the open window w_ by object name. findChild returns null when the
    // name is missing, so a wrong name crashes at the call site rather than failing a check.
    QLineEdit* entry(const char* name) { return w_->findChild<QLineEdit*>(QLatin1String(name)); }
    // Sends a real left click, so the button's own handler runs exactly as it would for a user.
    void click(const char* button) {
        QTest::mouseClick(w_->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }

  private slots:
#ifdef _WIN32
    // A Windows program's C runtime starts in the "C" locale whatever the user's; this one
    // runs in the user's decimal-comma locale, by its Windows name, as Linux does by LC_ALL.
    void initTestCase() {
        // setlocale returns null when the locale is not installed. The check then fails the whole
        // run instead of letting numbersIgnoreTheUserLocale pass under "C", where a point would
        // appear anyway.
        QVERIFY(std::setlocale(LC_ALL, "German_Germany.1252"));
    }
#endif
    // settings_ is loaded here, before any window opens, so a test can change the record before
    // open() shows it.
    void init() {
        QVERIFY(start_fresh());
        settings_ = load_settings(settings_file(home()));
    }
    void cleanup() {
        QVERIFY(close_window());
    }

    // Number text must not follow the user's locale (the test runs under a decimal comma).
    void numbersIgnoreTheUserLocale() {
        // Precondition: the C runtime really uses a decimal comma. Without it, the checks below
        // could not tell locale-bound formatting from locale-free formatting.
        QCOMPARE(std::string(std::localeconv()->decimal_point), std::string(","));
        auto* w = open();
        QVERIFY(w);
        // The factory 3.9 is shown with a point. Pressing Return in from_x gathers "2.5" as 2.5,
        // so parsing ignores the comma locale as well.
        QCOMPARE(w->var(Var::to_x).get(), QStringLiteral("3.90"));
        retype(entry("from_x"), "2.5");
        QTest::keyClick(entry("from_x"), Qt::Key_Return);
        QCOMPARE(settings_.block(TEN)->from_x, Number{2.5});
    }

    void saveWritesTheGatheredRecord() {
        fake_.printers = {"Front Desk Laser"};
        auto* w = open();
        QVERIFY(w);
        // No Return is pressed here, so these values reach the record only if the save gathers the
        // form first.
        retype(entry("from_x"), "1.5"); // typed, gathered by the save itself
        retype(entry("to_size"), "14.9");
        w->to_box()->selectAll();
        // With the whole text selected, typing replaces it. Return then adds a line break, and the
        // second line ends in a character above U+FFFF.
        type_text(w->to_box(), QString::fromUtf8("Ren\xc3\xa9"));
        QTest::keyClick(w->to_box(), Qt::Key_Return);
        type_text(w->to_box(), QString::fromUtf8("Rue \xf0\x9f\x93\xae"));

        click("save_button");
        QVERIFY(w->errors.empty());
        QCOMPARE(w->var(Var::status).get(), QStringLiteral("Settings saved."));

        Settings expected = DEFAULTS();
        expected.printer = "Front Desk Laser";
        Block& b = *expected.block(TEN);
        b.from_size = std::int64_t{10};
        b.from_x = 1.5;
        // "14.9" typed into to_size is stored as the integer 14, not rounded to 15.
        b.to_size = std::int64_t{14};
        b.to_text = "Ren\xc3\xa9\nRue \xf0\x9f\x93\xae";
        // The file must match the serialized record byte for byte, and loading it back must give
        // an equal record.
        QCOMPARE(read_file(settings_file(home())), settings_to_text(expected));
        QCOMPARE(load_settings(settings_file(home())), expected);
    }

    void saveRecordsTheSizeShownAndATypedPrinter() {
        auto* w = open();
        QVERIFY(w);
        // Index 1 is the SMALL envelope. The printer name goes into the editable printer box's
        // line edit, which no listed printer matches.
        pick(w->findChild<QComboBox*>("cb_env"), 1);
        retype(w->findChild<QComboBox*>("cb_printer")->lineEdit(), "Typed Printer");
        click("save_button");
        QVERIFY(w->errors.empty());
        const Settings saved = load_settings(settings_file(home()));
        QCOMPARE(saved.envelope, SMALL);
        QCOMPARE(saved.printer, "Typed Printer");
    }

    // A damaged file gives the factory values without a word; the first save keeps it and
    // says where, the next one replaces the saved file as usual.
    void saveKeepsAnUnreadableFileAndSaysSo() {
        // The text breaks off inside an object, so the load yields the factory values and the
        // window shows no error.
        const std::string damaged = "{\"printer\": \"Front Desk\", \"blocks\": {\x01";
        write_file(settings_file(home()), damaged);
        settings_ = load_settings(settings_file(home()));
        auto* w = open();
        QVERIFY(w);
        QVERIFY(w->errors.empty());
        QCOMPARE(w->var(Var::status).get(), HINT);

        click("save_button");
        QVERIFY(w->errors.empty());
        QCOMPARE(w->var(Var::status).get(),
                 QStringLiteral("Settings saved. The former file could not be read and is kept "
                                "as settings.json.unreadable."));
        // The damaged bytes are kept verbatim beside the new file, which holds the factory values.
        QCOMPARE(read_file(settings_dir(home()) / "settings.json.unreadable"), damaged);
        QCOMPARE(read_file(settings_file(home())), settings_to_text(DEFAULTS()));

        // A second save neither renames anything again nor makes a numbered copy.
        click("save_button");
        QCOMPARE(w->var(Var::status).get(), QStringLiteral("Settings saved."));
        QVERIFY(!std::filesystem::exists(settings_dir(home()) / "settings.json.unreadable.1"));
    }

#ifndef _WIN32
    // Settings read from the AppData place: the first save writes the own place and says so,
    // once; the AppData file is left as it was.
    void theFirstSaveSaysWhereTheSettingsWent() {
        // "future" is a key the program does not use. The check at 517 shows unknown keys are
        // carried into the new file.
        const std::string old_text = "{\"printer\": \"Front Desk\", \"future\": 1}";
        write_file(appdata_settings_file(home()), old_text);
        // With only the AppData file present, settings_place reads from it.
        const SettingsPlace place = settings_place(home(), std::nullopt);
        QCOMPARE(place.read_file, appdata_settings_file(home()));
        settings_ = load_settings(place.read_file);
        fake_.printers = {"Front Desk"};
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::printer).get(), QStringLiteral("Front Desk"));

        click("save_button");
        QVERIFY(w->errors.empty());
        QCOMPARE(w->var(Var::status).get(),
                 QStringLiteral("Settings saved to %1; the old file under ~/AppData is left as "
                                "it was.")
                     .arg(QString::fromStdU16String(settings_file(home()).u16string())));
        // The saved text equals the record settings_ itself, which the save gathered into.
        QCOMPARE(read_file(settings_file(home())), settings_to_text(settings_));
        QVERIFY(read_file(settings_file(home())).find("\"future\": 1") != std::string::npos);
        QCOMPARE(read_file(appdata_settings_file(home())), old_text);

        click("save_button");
        QCOMPARE(w->var(Var::status).get(), QStringLiteral("Settings saved."));
        QCOMPARE(read_file(appdata_settings_file(home())), old_text);
    }
#endif

    void saveFailureShowsTheDialogOnly() {
        // A plain file sits at the settings folder's path, so the save cannot create its folder
        // and must fail.
        write_file(settings_dir(home()), "a file where the folder should be");
        auto* w = open();
        QVERIFY(w);
        retype(entry("from_x"), "1.5");
        click("save_button");
        QCOMPARE(w->errors.size(), 1u);
        QCOMPARE(w->errors[0].title, QStringLiteral("Posquill"));
        const QString lead = QStringLiteral("Could not save settings:\n");
        QVERIFY2(w->errors[0].message.startsWith(lead), qPrintable(w->errors[0].message));
        QVERIFY(w->errors[0].message.size() > lead.size());
        // After a failed save the status keeps the hint, while the record has still taken the
        // gathered 1.5.
        QCOMPARE(w->var(Var::status).get(), HINT);
        // The record keeps what the save gathered.
        QCOMPARE(settings_.block(TEN)->from_x, Number{1.5});
    }

    void printWithoutWindowsPrintingOnlyShowsTheDialog() {
        fake_.printers = {"HL-L2370DW"};
        auto* w = open(false);
        QVERIFY(w);
        // The focus sits in the edited entry, yet pressing print without Windows printing neither
        // gathers nor redraws, as 554 and 555 confirm.
        entry("from_x")->setFocus();
        QTRY_VERIFY(entry("from_x")->hasFocus());
        retype(entry("from_x"), "2");
        click("print_button");
        QCOMPARE(w->errors.size(), 1u);
        QCOMPARE(w->errors[0].title, QStringLiteral("Posquill"));
        QCOMPARE(w->errors[0].message,
                 QStringLiteral("Windows printing support is not installed."));
        QCOMPARE(settings_.block(TEN)->from_x, Number{0.25}); // not even gathered
        QCOMPARE(w->draws, 0);
        QVERIFY(fake_.jobs.empty());
        QCOMPARE(w->var(Var::status).get(), HINT);
    }

    // No printers are listed, so the printer box is empty. The gather still runs before the check
    // stops the print, which is why from_x becomes 2.0.
    void printWithNoPrinterGathersThenStops() {
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->var(Var::printer).get(), QString());
        retype(entry("from_x"), "2");
        click("print_button");
        QCOMPARE(w->errors.size(), 1u);
        QCOMPARE(w->errors[0].message, QStringLiteral("No printer selected."));
        QCOMPARE(settings_.block(TEN)->from_x, Number{2.0});
        QVERIFY(fake_.jobs.empty());
    }

    void printSendsTheJobOrShowsItsFailure() {
        fake_.printers = {"HL-L2370DW"};
        auto* w = open();
        QVERIFY(w);
        QComboBox* env = w->findChild<QComboBox*>("cb_env");
        pick(env, 1);
        retype(entry("to_x"), "2.75");
        click("print_button");
        QVERIFY(w->errors.empty());
        QCOMPARE(w->var(Var::status).get(), QStringLiteral("Sent to printer: HL-L2370DW"));
        QCOMPARE(fake_.jobs.size(), 1u);
        QCOMPARE(fake_.jobs[0].printer, "HL-L2370DW");
        QCOMPARE(fake_.jobs[0].envelope, SMALL);
        QCOMPARE(fake_.jobs[0].block.to_x, Number{2.75});

        // Switching back to #10 redraws and restores the hint. The HINT check at 594 therefore
        // shows that a failed print leaves the status untouched.
        pick(env, 0); // the hint again
        // The next print fails with this text, but the job is still handed over, so jobs reaches
        // 2.
        fake_.print_answer = "The printer name is invalid.";
        click("print_button");
        QCOMPARE(w->errors.size(), 1u);
        QCOMPARE(w->errors[0].title, QStringLiteral("Posquill"));
        QCOMPARE(w->errors[0].message,
                 QStringLiteral("Print failed:\nThe printer name is invalid."));
        QCOMPARE(w->var(Var::status).get(), HINT);
        QCOMPARE(fake_.jobs.size(), 2u);
    }

    void longPrinterNameInTheStatusLineKeepsTheWindowSize() {
        fake_.printers = {"Brother " + std::string(300, 'x')};
        auto* w = open();
        QVERIFY(w);
        const QSize before = w->size();
        click("print_button");
        QVERIFY(
            w->var(Var::status).get().startsWith(QStringLiteral("Sent to printer: Brother xxx")));
        // Any pending layout runs first. The long status text must neither grow the window nor
        // raise its minimum width.
        QCoreApplication::processEvents();
        QCOMPARE(w->size(), before);
        QVERIFY(w->minimumSizeHint().width() <= before.width());
    }

    void formFilledFromTheSettingsFile() {
        // The stored numbers have more decimals than the form shows, and the SMALL block sets only
        // from_x.
        write_file(settings_file(home()),
                   "{\"blocks\": {\"#10 (9.5 x 4.125)\": {\"from_size\": 10, \"from_x\": 0.125,"
                   " \"from_y\": -0.001, \"to_size\": 10.5, \"to_x\": 0.375, \"to_y\": 1.234},"
                   " \"6-3/4 (6.5 x 3.625)\": {\"from_x\": 0.1234}}}");
        settings_ = load_settings(settings_file(home()));
        auto* w = open();
        QVERIFY(w);
        const QStringList fields{w->var(Var::from_size).get(), w->var(Var::from_x).get(),
                                 w->var(Var::from_y).get(),    w->var(Var::to_size).get(),
                                 w->var(Var::to_x).get(),      w->var(Var::to_y).get()};
        // Positions show two decimals: 0.125 gives "0.12", 0.375 gives "0.38", and -0.001 keeps
        // its sign as "-0.00". Sizes show 10 as "10" and 10.5 as "10.5".
        QCOMPARE(fields, (QStringList{"10", "0.12", "-0.00", "10.5", "0.38", "1.23"}));
        // The first redraw gathered the shown values back.
        const Block& b = *settings_.block(TEN);
        // The shown text is gathered back, so 0.125 becomes 0.12, to_size 10.5 becomes the integer
        // 10, and to_y becomes 1.23.
        QCOMPARE(b.from_x, Number{0.12});
        QCOMPARE(b.to_size, Number{std::int64_t{10}});
        QCOMPARE(b.to_y, Number{1.23});
        QCOMPARE(settings_.block(SMALL)->from_x, Number{0.1234}); // not shown yet
    }

    // Every character of addresses, printer and font names survives fill, gather,
    // save and load, including ones above U+FFFF and no-break spaces.
    void unicodeTextSurvivesEveryCopy() {
        // The text holds a no-break space, characters above U+FFFF, two trailing spaces and a
        // final newline. The final newline makes the editor show three blocks.
        const std::string text = "Zo\xc3\xab\xc2\xa0M\xc3\xbcller \xf0\x9f\x98\x80\n"
                                 "\xe4\xb8\x8a\xe6\xb5\xb7 \xf0\x90\x90\xb7  \n";
        const std::string printer = "Dr\xc3\xbc"
                                    "cker \xf0\x9f\x96\xa8";
        const std::string font = "Noto \xf0\x9f\x98\x80 Sans";
        Block& b = *settings_.block(TEN);
        b.from_text = text;
        b.font = font;
        settings_.printer = printer;
        auto* w = open();
        QVERIFY(w);
        QCOMPARE(w->from_box()->document()->blockCount(), 3);
        QCOMPARE(w->var(Var::printer).str(), printer);
        QCOMPARE(w->var(Var::font).str(), font);
        // The first gather keeps trailing spaces and the final newline untrimmed.
        QCOMPARE(settings_.block(TEN)->from_text, text); // after the first gather

        click("save_button");
        QVERIFY(w->errors.empty());
        const Settings loaded = load_settings(settings_file(home()));
        QCOMPARE(loaded.block(TEN)->from_text, text);
        QCOMPARE(loaded.block(TEN)->font, font);
        QCOMPARE(loaded.printer, printer);
    }

    // A lone surrogate escape in a stored printer or font name, or one typed into a box, is
    // saved as that escape, not as replacement characters.
    void loneSurrogatesAreSavedAsTheirEscapes() {
        // The file holds a lone high surrogate, a valid pair, a lone low surrogate, and two high
        // surrogates in a row.
        write_file(settings_file(home()),
                   R"J({"printer": "P\ud800q\ud83d\ude00", "blocks": {"#10 (9.5 x 4.125)": )J"
                   R"J({"font": "\udc00F\udbff\udbff"}}})J");
        settings_ = load_settings(settings_file(home()));
        auto* w = open();
        QVERIFY(w);
        // The lone D800 stays a single code unit, while the valid pair is combined into one
        // character.
        QCOMPARE(w->var(Var::printer).get(), QString::fromUtf16(u"P\xD800q\U0001F600"));
        click("save_button");
        QVERIFY(w->errors.empty());
        std::string saved = read_file(settings_file(home()));
        // The pair is written back as its two escapes, the same as in the file.
        QVERIFY2(saved.find(R"("printer": "P\ud800q\ud83d\ude00",)") != std::string::npos,
                 saved.c_str());
        QVERIFY2(saved.find(R"("font": "\udc00F\udbff\udbff")") != std::string::npos,
                 saved.c_str());

        w->var(Var::printer).set(QString::fromUtf16(u"\xDFFFtyped"));
        click("save_button");
        saved = read_file(settings_file(home()));
        QVERIFY2(saved.find(R"("printer": "\udffftyped",)") != std::string::npos, saved.c_str());
    }
};

// QTEST_MAIN creates the QApplication and runs every private slot, with init and cleanup around
// each one. The moc include supplies the meta-object code for the Q_OBJECT class defined in this
// .cpp file.
QTEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
