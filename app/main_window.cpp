// The main window as a whole: the start-up steps that build it, its size when it first
// shows, its icon and the text variables by name. The frames are built in
// main_window_frames.cpp, the form binding is in form_binding.cpp and the commands in
// handlers.cpp.
#include "main_window.h"

#include <QScreen>
#include <QStyle>

#include <string>

#include "accessible.h"
#include "grid_place.h"
#include "qt_text.h"
#include "settings_file.h"
#include "status_line.h"
#include "style.h"
#include "text_cursor.h"
#include "window_icon.h"

namespace posquill {

MainWindow::MainWindow(Settings& settings, SettingsPlace place, PrintHooks hooks, QWidget* parent)
    : QWidget(parent), settings_(settings), place_(std::move(place)), hooks_(std::move(hooks)) {
    ensure_catalogue_blocks(settings_);
    build_gui();
}

MainWindow::MainWindow(Settings& settings, const std::filesystem::path& home, PrintHooks hooks,
                       QWidget* parent)
    : MainWindow(settings, settings_place(home, std::nullopt), std::move(hooks), parent) {}

MainWindow::~MainWindow() {
    // Destroying the controls moves the focus; no redraw may run on a half-gone window.
    for (QObject* watched : {static_cast<QObject*>(txt_from_), static_cast<QObject*>(txt_to_)})
        if (watched)
            watched->removeEventFilter(this);
    for (QLineEdit* entry : entries_)
        entry->removeEventFilter(this);
}

TextVar& MainWindow::var(Var v) {
    switch (v) {
    case Var::printer:
        return printer_var_;
    case Var::envelope:
        return env_var_;
    case Var::status:
        return status_var_;
    case Var::font:
        return font_var_;
    case Var::from_size:
        return field_vars_[field_index("from_size")];
    case Var::from_x:
        return from_x_var_;
    case Var::from_y:
        return from_y_var_;
    case Var::to_size:
        return field_vars_[field_index("to_size")];
    case Var::to_x:
        return to_x_var_;
    case Var::to_y:
        return to_y_var_;
    }
    return status_var_;
}

const TextVar& MainWindow::var(Var v) const {
    return const_cast<MainWindow*>(this)->var(v);
}

void MainWindow::build_gui() {
    install_accessible_roles();
    setWindowTitle(QLatin1String(WINDOW_TITLE));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(BG));
    setPalette(p);
    setAutoFillBackground(true);
    set_icon();
    use_flat_look();
    cursors_ = new TextCursors(this);

    auto* grid = make_grid(this, 3, 2);
    // The window opens at its content's size but may be made smaller than it (a small
    // screen); the content then stays at the top left and is cut at the far edges.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    build_top(grid);
    build_left(grid);
    build_right(grid);

    auto* status = new StatusLine(this);
    status_var_ = TextVar(status);
    place(grid, status, 2, 0, 2, STRETCHED, {0, 0, 0, 0});

    push_block();
    draw_preview();
    // A printer list that could not be read is said in place of the drag hint; any name can
    // still be typed into the box.
    if (!list_failure_.empty()) {
        QString why = qstr(list_failure_);
        if (why.startsWith(QLatin1String("The ")))
            why[0] = QLatin1Char('t');
        status_var_.set(QStringLiteral("The printer list could not be read: ") + why);
    }
}

// No minimum size is set, so the window opens at its content's size only by being
// given it, once its controls are polished and laid out; never larger than the screen's
// free area, where the preview then scales the envelope down to show it whole.
void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!opened_) {
        opened_ = true;
        layout()->activate();
        QSize size = sizeHint();
        if (const QScreen* s = screen()) {
            // The frame is known only once the window system has framed the window;
            // until then, room for a usual title bar and border.
            QSize frame = frameGeometry().size() - geometry().size();
            if (frame.isEmpty())
                frame = QSize(16, 40);
            size = size.boundedTo(s->availableGeometry().size() - frame);
        }
        resize(size);
    }
}

void MainWindow::set_icon() {
    QIcon icon = read_window_icon(place_.read_icon, style()->pixelMetric(QStyle::PM_LargeIconSize));
    // Without the user's own icon, the one the Linux package puts in the desktop's icon
    // theme, so the title bar matches the menu; Windows takes the program's own resource.
    if (icon.isNull())
        icon = read_hicolor_icon(QIcon::themeSearchPaths(), QStringLiteral("posquill"));
    if (!icon.isNull())
        setWindowIcon(icon);
}

} // namespace posquill
