// posquill-window-shots: grabs the whole window in a series of states (factory settings,
// focus on each kind of control, pressed and hovered buttons, a selection, open lists, a
// long printer name) into PNG files, so two builds can be compared byte for byte after a
// change of looks. Not a test; it runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include "main_window.h"

using namespace posquill;

namespace {

QString out_dir;
int failures = 0;

void save(const QImage& image, const QString& name) {
    const QString path = out_dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!image.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// Lets posted events (focus, repaints, cursor start) run out before a grab.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Two printers to list; nothing is printed.
struct ListedPrinters : PrintSystem {
    PrinterList get_printers() override { return {{"HL-L2370DW", "Front Desk Laser"}, {}, {}}; }
    PrintOutcome print(const Block&, const Envelope&, const std::string&) override {
        return Failure{"not printed"};
    }
};

struct Window {
    QTemporaryDir home;
    Settings settings = DEFAULTS();
    ListedPrinters printers;
    std::unique_ptr<MainWindow> w;

    explicit Window(const std::string& printer = {}) {
        settings.printer = printer;
        w = std::make_unique<MainWindow>(settings, std::filesystem::path(home.path().toStdString()),
                                         PrintHooks{&printers});
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get())) {
            std::fprintf(stderr, "window never became active\n");
            ++failures;
        }
        settle();
    }
    template <class T> T* child(const char* name) const {
        return w->findChild<T*>(QLatin1String(name));
    }
    void shot(const QString& name) {
        settle();
        save(w->grab().toImage(), name);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A steady cursor: a blinking one would make two grabs of one state differ.
    QApplication::setCursorFlashTime(0);
    out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    QDir().mkpath(out_dir);

    {
        Window win;
        win.shot(QStringLiteral("factory"));
        for (const char* name :
             {"cb_printer", "cb_env", "cb_font", "txt_from", "txt_to", "from_size", "from_x",
              "to_y", "save_button", "print_button", "canvas"}) {
            QWidget* control = win.child<QWidget>(name);
            control->setFocus(Qt::TabFocusReason);
            win.shot(QStringLiteral("focus_") + QLatin1String(name));
        }
        // A selection in an entry and in an address box.
        auto* entry = win.child<QLineEdit>("to_x");
        entry->setFocus(Qt::TabFocusReason);
        entry->selectAll();
        win.shot(QStringLiteral("selected_entry"));
        auto* to_box = win.child<QPlainTextEdit>("txt_to");
        to_box->setFocus(Qt::TabFocusReason);
        to_box->selectAll();
        win.shot(QStringLiteral("selected_address"));

        // Pointer over, and pressed on, each button and combo box.
        for (const char* name : {"save_button", "print_button", "cb_printer", "cb_env"}) {
            QWidget* control = win.child<QWidget>(name);
            QTest::mouseMove(control, control->rect().center());
            win.shot(QStringLiteral("hover_") + QLatin1String(name));
        }
        for (const char* name : {"save_button", "print_button"}) {
            auto* button = win.child<QPushButton>(name);
            button->setDown(true);
            win.shot(QStringLiteral("pressed_") + QLatin1String(name));
            button->setDown(false);
        }
        QTest::mouseMove(win.w.get(), QPoint(1, 1));

        // Each combo box's open list.
        for (const char* name : {"cb_printer", "cb_env", "cb_font"}) {
            auto* box = win.child<QComboBox>(name);
            box->showPopup();
            settle();
            save(box->view()->window()->grab().toImage(),
                 QStringLiteral("list_") + QLatin1String(name));
            box->hidePopup();
            settle();
        }
        // The other envelope size.
        auto* env_box = win.child<QComboBox>("cb_env");
        env_box->setCurrentIndex(1);
        emit env_box->activated(1);
        win.shot(QStringLiteral("small_envelope"));
    }
    {
        Window win("Brother HL-L2370DW series on the second floor, next to the kitchen");
        win.shot(QStringLiteral("long_printer"));
    }
    std::printf("%s\n", failures ? "some shots failed" : "shots written");
    return failures ? 1 : 0;
}
