// A main window with its dialogs and redraws counted, fake printing hooks, and a fresh
// temporary home folder for each test.
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "main_window.h"
#include "preview_canvas.h"
#include "settings_file.h"

namespace posquill {

// The form binding's steps, called directly where a test needs one without its event.
class MainWindowTestPeer {
  public:
    static Block& current_block(MainWindow& w) { return w.current_block(); }
    static void push_block(MainWindow& w) { w.push_block(); }
    static void draw_preview(MainWindow& w) { w.draw_preview(); }
};

} // namespace posquill

namespace posquill::testing {

struct ShownError {
    QString title;
    QString message;
};

using Var = MainWindow::Var;

// Counts the redraws that follow the window's construction.
class CountingWindow : public MainWindow {
  public:
    CountingWindow(Settings& settings, std::filesystem::path home, PrintHooks hooks)
        : MainWindow(settings, std::move(home), std::move(hooks)) {
        connect(this, &MainWindow::preview_drawn, this, [this] { ++draws; });
    }
    int draws = 0;
    std::vector<ShownError> errors;

    AddressBox* from_box() const { return findChild<AddressBox*>(QStringLiteral("txt_from")); }
    AddressBox* to_box() const { return findChild<AddressBox*>(QStringLiteral("txt_to")); }
    PreviewCanvas* canvas() const { return findChild<PreviewCanvas*>(QStringLiteral("canvas")); }

  protected:
    void show_error(const QString& title, const QString& message) override {
        errors.push_back({title, message});
    }
};

struct PrintJob {
    Block block;
    std::string envelope;
    std::string printer;
};

// Stands in for the printing side: a fixed printer list and a print that records the job.
struct FakePrinting : PrintSystem {
    std::vector<std::string> printers;
    bool listing_throws = false;
    int list_calls = 0;
    std::string system_default;              // the system's own default printer
    std::string list_failure;                // why the list could not be read
    std::optional<std::string> print_answer; // a failure description, or success
    std::string print_note;                  // what a success adds to the status line
    std::vector<PrintJob> jobs;

    PrinterList get_printers() override {
        ++list_calls;
        if (listing_throws)
            throw std::runtime_error("spooler gone");
        return {printers, system_default, list_failure};
    }
    PrintOutcome print(const Block& b, const Envelope& env, const std::string& printer) override {
        jobs.push_back({b, std::string(env.label), printer});
        if (print_answer)
            return Failure{*print_answer};
        return Sent{print_note};
    }
    PrintHooks hooks(bool have_win32 = true) {
        return {have_win32 ? this : nullptr, "Windows printing support is not installed."};
    }
};

// A file's bytes as they are on the disk; empty where it cannot be read.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::filesystem::path fs_path(const QTemporaryDir& dir) {
    return std::filesystem::path(dir.path().toStdU16String());
}

// What every window test holds: a temporary home folder, the record, the fake printing
// side and the window under test.
class WindowTestBase : public QObject {
  protected:
    std::unique_ptr<QTemporaryDir> home_;
    Settings settings_;
    FakePrinting fake_;
    std::unique_ptr<CountingWindow> w_;

    std::filesystem::path home() const { return fs_path(*home_); }
    // A fresh home folder and fake printing; false when no temporary folder can be made.
    // Its name holds non-ASCII letters, as many user names do.
    bool start_fresh() {
        home_ = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QString::fromUtf8("/posquill-Jos\xc3\xa9-\xe6\xbc\xa2-XXXXXX"));
        fake_ = FakePrinting{};
        return home_->isValid();
    }
    // Builds and shows the window; waits until it is active (for focus events) or only
    // exposed. Nothing when it never gets there. The test screen is smaller than the
    // window: `full_size` gives it its content's size, as a large screen would.
    CountingWindow* open_window(bool have_win32, bool wait_active, bool full_size = true) {
        w_ = std::make_unique<CountingWindow>(settings_, home(), fake_.hooks(have_win32));
        w_->show();
        if (full_size)
            w_->resize(w_->sizeHint());
        if (wait_active) {
            w_->activateWindow();
            if (!QTest::qWaitForWindowActive(w_.get()))
                return nullptr;
        } else if (!QTest::qWaitForWindowExposed(w_.get())) {
            return nullptr;
        }
        return w_.get();
    }
    // Closes the window and tells whether any top-level window was left behind.
    bool close_window() {
        w_.reset();
        return QApplication::topLevelWidgets().isEmpty();
    }
};

// A pick in a combo box's list, by keyboard in its open popup, as a user can make it.
inline void pick(QComboBox* box, int index) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    view->setCurrentIndex(box->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
}

// The contrast ratio of two colours by the WCAG formula, 1 to 21.
inline double contrast(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Types any text, one code point per key event (keyClicks takes Latin-1 only).
inline void type_text(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &release);
        i += n;
    }
}

// Replaces a field's text by typing, as a user selecting all and typing over it.
inline void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    type_text(field, text);
}

} // namespace posquill::testing
