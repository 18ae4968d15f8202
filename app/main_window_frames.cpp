// The window's frames: the two factories for labels and entries, the top frame (printer,
// envelope and font boxes), the left frame (both addresses, their numbers, the buttons and
// the loading note) and the right frame (the preview).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <limits>
#include <string>
#include <vector>

#include "accessible.h"
#include "address_box.h"
#include "default_printer.h"
#include "flat_button.h"
#include "flat_combo_box.h"
#include "grid_place.h"
#include "main_window.h"
#include "preview_canvas.h"
#include "style.h"
#include "text_cursor.h"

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

// The printers, or none: a failing listing must not stop start-up.
PrinterList list_printers(const PrintHooks& hooks) {
    if (!hooks.system)
        return {};
    try {
        return hooks.system->get_printers();
    } catch (...) {
        return {};
    }
}

QLabel* heading(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    apply_label_look(label, FG);
    label->setFont(heading_font());
    return label;
}

AddressBox* make_address_box(QWidget* parent, const QString& name) {
    auto* box = new AddressBox(parent);
    box->setObjectName(name);
    apply_text_box_look(box);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    set_size_chars(box, 34, 4);
    return box;
}

QPushButton* button(QWidget* parent, const QString& text, const char* background,
                    const char* text_colour, int padding_x) {
    auto* b = new FlatButton(text, background, text_colour, {padding_x, 4, padding_x, 4}, parent);
    b->setCursor(Qt::PointingHandCursor);
    // A click leaves the focus where it was, so pressing a button never counts as
    // leaving an entry; Tab still reaches the buttons.
    b->setFocusPolicy(Qt::TabFocus);
    // Enter and the keypad's Enter press the focused button, as Space does (and as Windows
    // buttons do).
    b->setAutoDefault(true);
    return b;
}

// The rows spanning the whole frame reach into the empty stretch column after the six
// field columns, so a row wider than the fields (the loading note) leaves its surplus
// there instead of spreading it over the gaps between labels and entries.
constexpr int WIDE = 7;

// "From size in points", "To X in inches": the field's address and its label in words.
QString spoken_field_name(const BlockField& f) {
    const QString side = f.side == FieldSide::from ? QStringLiteral("From") : QStringLiteral("To");
    if (f.kind == FieldKind::size)
        return side + QStringLiteral(" size in points");
    const QString axis = f.key.back() == 'x' ? QStringLiteral("X") : QStringLiteral("Y");
    return side + QLatin1Char(' ') + axis + QStringLiteral(" in inches");
}

constexpr const char* LOADING_NOTE =
    "Brother HL-L2370DW: load one envelope in the front manual feed slot,\n"
    "print side UP, top (return-address) edge feeding in first / on the left.\n"
    "If output is upside down, rotate the envelope 180 degrees in the slot.";

} // namespace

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

    const PrinterList listed = list_printers(hooks_);
    const std::vector<std::string>& printers = listed.names;
    list_failure_ = listed.failure;
    std::string printer = settings_.printer;
    if (printer.empty())
        printer = default_printer(printers, listed.default_name);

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

void MainWindow::build_left(QGridLayout* root_grid) {
    auto* left = new QWidget(this);
    make_grid(left, 8, 6);
    place(root_grid, left, 1, 0, 1, TOP_LEFT, {8, 4, 8, 4});
    build_address(left, FieldSide::from);
    build_address(left, FieldSide::to);
    build_buttons(left);
    build_loading_note(left);
}

// An address's heading in its first row, its text box below, and its size and position
// fields, each after its label, in the row below that.
void MainWindow::build_address(QWidget* left, FieldSide side) {
    struct Address {
        const char* title;
        const char* box_name;
        const char* spoken; // the address's name for a screen reader
        int row;
        QMargins heading_margins;
    };
    const Address a =
        side == FieldSide::from
            ? Address{"RETURN ADDRESS (From)", "txt_from", "Return address (From)", 0, {0, 0, 0, 0}}
            : Address{"TO ADDRESS", "txt_to", "To address", 3, {0, 12, 0, 0}};
    auto* grid = static_cast<QGridLayout*>(left->layout());
    QLabel* title = heading(left, QLatin1String(a.title));
    place(grid, title, a.row, 0, WIDE, LEFT, a.heading_margins);
    int col = 0;
    for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i) {
        const BlockField& f = BLOCK_FIELDS[i];
        if (f.side != side)
            continue;
        if (f.kind == FieldKind::text) {
            AddressBox*& box = side == FieldSide::from ? txt_from_ : txt_to_;
            box = make_address_box(left, QLatin1String(a.box_name));
            name_control(box, title, QLatin1String(a.spoken));
            place(grid, box, a.row + 1, 0, WIDE, LEFT, {0, 2, 0, 2});
            box->installEventFilter(this); // any key released in it redraws
            cursors_->follow(box);
            continue;
        }
        const auto label =
            QString::fromUtf8(f.label.data(), static_cast<qsizetype>(f.label.size()));
        QLabel* field_label = add_label(left, label, a.row + 2, col);
        const int width = f.kind == FieldKind::size ? 5 : 6;
        QLineEdit* entry = add_entry(left, field_vars_[i], a.row + 2, col + 1, width);
        entry->setObjectName(qstr(f.key));
        name_control(entry, field_label, spoken_field_name(f));
        col += 2;
    }
}

void MainWindow::build_buttons(QWidget* left) {
    auto* btns = new QWidget(left);
    auto* btn_grid = make_grid(btns, 1, 2);
    place(static_cast<QGridLayout*>(left->layout()), btns, 6, 0, WIDE, LEFT, {0, 16, 0, 4});
    auto* save = button(btns, QStringLiteral("Save Settings"), SAVE_BG, FG, 12);
    save->setObjectName(QStringLiteral("save_button"));
    place(btn_grid, save, 0, 0, 1, CENTRED, {0, 0, 8, 0});
    auto* print = button(btns, QStringLiteral("PRINT ENVELOPE"), PRINT_BG, PRINT_FG, 16);
    print->setObjectName(QStringLiteral("print_button"));
    place(btn_grid, print, 0, 1, 1, CENTRED, {0, 0, 0, 0});
    connect(save, &QPushButton::clicked, this, &MainWindow::save_settings);
    connect(print, &QPushButton::clicked, this, &MainWindow::print_envelope);
}

void MainWindow::build_loading_note(QWidget* left) {
    auto* note = new QLabel(QLatin1String(LOADING_NOTE), left);
    note->setObjectName(QStringLiteral("loading_note"));
    note->setTextFormat(Qt::PlainText);
    apply_label_look(note, FG_DIM);
    note->setFont(loading_note_font());
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(static_cast<QGridLayout*>(left->layout()), note, 7, 0, WIDE, LEFT, {0, 10, 0, 0});
}

void MainWindow::build_right(QGridLayout* root_grid) {
    auto* right = new QWidget(this);
    auto* grid = make_grid(right, 2, 1);
    place(root_grid, right, 1, 1, 1, TOP_LEFT, {8, 4, 8, 4});

    place(grid, heading(right, QStringLiteral("PREVIEW  (drag addresses to move)")), 0, 0, 1, LEFT,
          {0, 0, 0, 0});
    canvas_ = new PreviewCanvas(right);
    canvas_->setObjectName(QStringLiteral("canvas"));
    canvas_->setAccessibleName(QStringLiteral("Preview"));
    place(grid, canvas_, 1, 0, 1, CENTRED, {0, 4, 0, 4});
    connect(canvas_, &PreviewCanvas::address_dropped, this, &MainWindow::on_address_dropped);
}

} // namespace posquill
