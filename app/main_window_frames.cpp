// The left frame (both addresses, their numbers, the buttons and the loading note) and
// the right frame (the preview).
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "accessible.h"
#include "address_box.h"
#include "flat_button.h"
#include "grid_place.h"
#include "main_window.h"
#include "preview_canvas.h"
#include "style.h"
#include "text_cursor.h"

namespace posquill {

namespace {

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

void MainWindow::build_left(QGridLayout* root_grid) {
    auto* left = new QWidget(this);
    auto* grid = make_grid(left, 8, 6);
    place(root_grid, left, 1, 0, 1, TOP_LEFT, {8, 4, 8, 4});

    struct Address {
        const char* title;
        const char* box_name;
        const char* spoken; // the address's name for a screen reader
        FieldSide side;
        int row;
        QMargins heading_margins;
    };
    const Address addresses[] = {
        {"RETURN ADDRESS (From)",
         "txt_from",
         "Return address (From)",
         FieldSide::from,
         0,
         {0, 0, 0, 0}},
        {"TO ADDRESS", "txt_to", "To address", FieldSide::to, 3, {0, 12, 0, 0}},
    };
    for (const Address& a : addresses) {
        QLabel* title = heading(left, QLatin1String(a.title));
        place(grid, title, a.row, 0, WIDE, LEFT, a.heading_margins);
        int col = 0;
        for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i) {
            const BlockField& f = BLOCK_FIELDS[i];
            if (f.side != a.side)
                continue;
            const QString name = qstr(f.key);
            if (f.kind == FieldKind::text) {
                AddressBox*& box = a.side == FieldSide::from ? txt_from_ : txt_to_;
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
            entry->setObjectName(name);
            name_control(entry, field_label, spoken_field_name(f));
            col += 2;
        }
    }

    auto* btns = new QWidget(left);
    auto* btn_grid = make_grid(btns, 1, 2);
    place(grid, btns, 6, 0, WIDE, LEFT, {0, 16, 0, 4});
    auto* save = button(btns, QStringLiteral("Save Settings"), SAVE_BG, FG, 12);
    save->setObjectName(QStringLiteral("save_button"));
    place(btn_grid, save, 0, 0, 1, CENTRED, {0, 0, 8, 0});
    auto* print = button(btns, QStringLiteral("PRINT ENVELOPE"), PRINT_BG, PRINT_FG, 16);
    print->setObjectName(QStringLiteral("print_button"));
    place(btn_grid, print, 0, 1, 1, CENTRED, {0, 0, 0, 0});
    connect(save, &QPushButton::clicked, this, &MainWindow::save_settings);
    connect(print, &QPushButton::clicked, this, &MainWindow::print_envelope);

    auto* note = new QLabel(QLatin1String(LOADING_NOTE), left);
    note->setObjectName(QStringLiteral("loading_note"));
    note->setTextFormat(Qt::PlainText);
    apply_label_look(note, FG_DIM);
    note->setFont(loading_note_font());
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(grid, note, 7, 0, WIDE, LEFT, {0, 10, 0, 0});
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
