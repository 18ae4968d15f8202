// Building the main window: the start-up steps, the icon, the two factories and the
// top, left and right frames with the status line.
#include "main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <limits>
#include <stdexcept>
#include <string>

#include "accessible.h"
#include "default_printer.h"
#include "flat_combo_box.h"
#include "grid_place.h"
#include "preview_canvas.h"
#include "settings_file.h"
#include "style.h"
#include "text_cursor.h"
#include "window_icon.h"

namespace posquill {

namespace {

// An editable box takes typing but fires nothing for it: no insertion into the list, no
// completion, and no pick when the typed text happens to match an item on leaving.
QComboBox* make_combo(QWidget* parent, bool editable, const char* name, TextCursors* cursors) {
    auto* box = new FlatComboBox(editable, parent);
    box->setObjectName(QLatin1String(name));
    if (editable) {
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);
        // Names of any length are kept whole (a line edit's default cap is 32767).
        box->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
        QObject::disconnect(box->lineEdit(), &QLineEdit::editingFinished, box, nullptr);
        cursors->follow(box->lineEdit());
    }
    apply_combo_look(box);
    return box;
}

// The printer names, or none: a failing listing must not stop start-up.
std::vector<std::string> list_printers(const PrintHooks& hooks) {
    if (!hooks.system)
        return {};
    try {
        return hooks.system->get_printers();
    } catch (...) {
        return {};
    }
}

} // namespace

MainWindow::MainWindow(Settings& settings, std::filesystem::path home, PrintHooks hooks,
                       QWidget* parent)
    : QWidget(parent), settings_(settings), home_(std::move(home)), hooks_(std::move(hooks)) {
    ensure_catalogue_blocks(settings_);
    build_gui();
}

MainWindow::~MainWindow() {
    // Destroying the controls moves the focus; no redraw may run on a half-gone window.
    for (QObject* watched : {static_cast<QObject*>(txt_from_), static_cast<QObject*>(txt_to_)})
        if (watched)
            watched->removeEventFilter(this);
    for (QLineEdit* entry : entries_)
        entry->removeEventFilter(this);
}

const TextVar& MainWindow::var(std::string_view name) const {
    if (name == "printer")
        return printer_var_;
    if (name == "envelope")
        return env_var_;
    if (name == "status")
        return status_var_;
    const std::size_t i = field_index(name);
    if (i == BLOCK_FIELDS.size() || BLOCK_FIELDS[i].kind == FieldKind::text)
        throw std::invalid_argument("no text variable named " + std::string(name));
    return field_vars_[i];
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
    status->setObjectName(QStringLiteral("status"));
    status->setTextFormat(Qt::PlainText);
    status->setText(QStringLiteral("Ready."));
    apply_status_look(status);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A long printer name in the status line is cut off rather than widening the window.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_var_ = TextVar(status);
    place(grid, status, 2, 0, 2, STRETCHED, {0, 0, 0, 0});

    push_block();
    draw_preview();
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
    const QIcon icon =
        read_window_icon(icon_path(home_), style()->pixelMetric(QStyle::PM_LargeIconSize));
    if (!icon.isNull())
        setWindowIcon(icon);
}

QLabel* MainWindow::add_label(QWidget* parent, const QString& text, int row, int col) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    apply_label_look(label, FG_DIM);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(static_cast<QGridLayout*>(parent->layout()), label, row, col, 1, LEFT, {4, 2, 4, 2});
    return label;
}

QLineEdit* MainWindow::add_entry(QWidget* parent, TextVar& var, int row, int col, int width) {
    auto* entry = new QLineEdit(parent);
    entry->setMaxLength(std::numeric_limits<int>::max());
    apply_entry_look(entry);
    // A text the program cannot read is shown as such, so the field never silently differs
    // from what a save or a print uses.
    connect(entry, &QLineEdit::textChanged, this, [this, entry] { mark_unusable(entry); });
    set_width_chars(entry, width);
    var = TextVar(entry);
    place(static_cast<QGridLayout*>(parent->layout()), entry, row, col, 1, LEFT, {4, 2, 4, 2});
    connect(entry, &QLineEdit::returnPressed, this, &MainWindow::draw_preview);
    entry->installEventFilter(this); // focus leaving it redraws too
    cursors_->follow(entry);
    entries_.append(entry);
    return entry;
}

void MainWindow::build_top(QGridLayout* root_grid) {
    auto* top = new QWidget(this);
    auto* grid = make_grid(top, 1, 6);
    place(root_grid, top, 0, 0, 2, STRETCHED, {8, 8, 8, 2});

    const std::vector<std::string> printers = list_printers(hooks_);
    std::string printer = settings_.printer;
    if (printer.empty())
        printer = default_printer(printers);

    QLabel* printer_label = add_label(top, QStringLiteral("Printer:"), 0, 0);
    cb_printer_ = make_combo(top, true, "cb_printer", cursors_);
    name_control(cb_printer_, printer_label, QStringLiteral("Printer"));
    for (const std::string& name : printers)
        cb_printer_->addItem(qstr(name));
    set_width_chars(cb_printer_, 34);
    printer_var_ = TextVar(cb_printer_);
    printer_var_.set(qstr(printer));
    place(grid, cb_printer_, 0, 1, 1, CENTRED, {4, 0, 4, 0});

    QLabel* env_label = add_label(top, QStringLiteral("Envelope:"), 0, 2);
    cb_env_ = make_combo(top, false, "cb_env", cursors_);
    name_control(cb_env_, env_label, QStringLiteral("Envelope"));
    for (const Envelope& env : ENVELOPES)
        cb_env_->addItem(qstr(env.label));
    set_width_chars(cb_env_, 20);
    env_var_ = TextVar(cb_env_);
    // A stored label the catalogue lacks leaves the box on the first size.
    env_var_.set(qstr(settings_.envelope));
    place(grid, cb_env_, 0, 3, 1, CENTRED, {4, 0, 4, 0});

    QLabel* font_label = add_label(top, QStringLiteral("Font:"), 0, 4);
    cb_font_ = make_combo(top, true, "cb_font", cursors_);
    name_control(cb_font_, font_label, QStringLiteral("Font"));
    for (std::string_view family : FONTS)
        cb_font_->addItem(qstr(family));
    set_width_chars(cb_font_, 16);
    font_var_ = TextVar(cb_font_);
    font_var_.set(QString());
    place(grid, cb_font_, 0, 5, 1, CENTRED, {4, 0, 4, 0});

    connect(cb_env_, &QComboBox::activated, this, &MainWindow::on_env_change);
    connect(cb_font_, &QComboBox::activated, this, &MainWindow::draw_preview);
}

} // namespace posquill
