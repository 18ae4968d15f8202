// The one main window: its controls and text variables, the form binding and the
// commands bound to its events.
#pragma once

#include <array>
#include <filesystem>

#include <QWidget>

#include "address_box.h"
#include "block_fields.h"
#include "form.h"
#include "print_hooks.h"
#include "settings.h"
#include "text_var.h"

class QGridLayout;
class QLabel;
class QLineEdit;

namespace posquill {

class PreviewCanvas;
class TextCursors;

class MainWindow : public QWidget {
    Q_OBJECT
  public:
    // `settings` must outlive the window; `home` is the user's home folder, where the
    // settings file and the icon are looked for.
    MainWindow(Settings& settings, std::filesystem::path home, PrintHooks hooks,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Commands of the two buttons.
    void save_settings();
    void print_envelope();

    // The window's text variables: the text each control shows, read and set as a user
    // would see it. The address boxes and the preview are found by their object names
    // ("txt_from", "txt_to", "canvas").
    enum class Var {
        printer,
        envelope,
        font,
        from_size,
        from_x,
        from_y,
        to_size,
        to_x,
        to_y,
        status
    };
    TextVar& var(Var v);
    const TextVar& var(Var v) const;

  signals:
    // The preview was drawn again from the form (a redraw, not a repaint of the same).
    void preview_drawn();

  protected:
    // Every error dialog goes through here, so tests can watch without a modal loop.
    virtual void show_error(const QString& title, const QString& message);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    friend class MainWindowTestPeer; // defined by the window tests only

    // Form binding.
    Block& current_block();
    void gather_block();
    void push_block();
    void on_env_change();
    void draw_preview();

    void build_gui();
    void build_top(QGridLayout* root_grid);
    void build_left(QGridLayout* root_grid);
    // The steps of the left frame, each in the frame's grid.
    void build_address(QWidget* left, FieldSide side);
    void build_buttons(QWidget* left);
    void build_loading_note(QWidget* left);
    void build_right(QGridLayout* root_grid);
    void set_icon();
    // A dim label, or an entry bound to var, placed in the grid of parent.
    QLabel* add_label(QWidget* parent, const QString& text, int row, int col);
    QLineEdit* add_entry(QWidget* parent, TextVar& var, int row, int col, int width);

    AddressBox* address_box(FieldSide side) const;
    Form read_fields() const;
    void write_fields(const Form& form);
    void on_address_dropped(FieldSide side, const QString& x_text, const QString& y_text);
    QString unusable_note(const QLineEdit* entry) const;
    void mark_unusable(QLineEdit* entry);
    void left_entry(QLineEdit* entry);
    void describe_preview();

    // Text variables and named controls. The font and number fields' variables sit in
    // the field table's order; the address texts' rows stay empty (their boxes are below).
    std::array<TextVar, BLOCK_FIELDS.size()> field_vars_;
    TextVar printer_var_, env_var_;
    TextVar& font_var_ = field_vars_[field_index("font")];
    TextVar& from_x_var_ = field_vars_[field_index("from_x")];
    TextVar& from_y_var_ = field_vars_[field_index("from_y")];
    TextVar& to_x_var_ = field_vars_[field_index("to_x")];
    TextVar& to_y_var_ = field_vars_[field_index("to_y")];
    TextVar status_var_;
    AddressBox* txt_from_ = nullptr;
    AddressBox* txt_to_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    Settings& settings_;
    std::filesystem::path home_;
    PrintHooks hooks_;
    QComboBox* cb_printer_ = nullptr;
    QComboBox* cb_env_ = nullptr;
    QComboBox* cb_font_ = nullptr;
    QList<QLineEdit*> entries_;
    TextCursors* cursors_ = nullptr;
    bool opened_ = false;
};

} // namespace posquill
