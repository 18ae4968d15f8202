// Copying between the form's controls and the current layout block.
#include "address_box.h"
#include "main_window.h"

namespace posquill {

Block& MainWindow::current_block() {
    if (Block* b = settings_.block(env_var.str()))
        return *b;
    // Not reached while the envelope box lists only catalogue labels, each of which has
    // a block; kept so a missing one can never be dereferenced.
    return *settings_.block(ENVELOPES[0].label);
}

// The font and the six number fields; the texts stay in their boxes.
Form MainWindow::read_fields() const {
    Form f;
    f.font = font_var.str();
    f.from_size = from_size_var.str();
    f.from_x = from_x_var.str();
    f.from_y = from_y_var.str();
    f.to_size = to_size_var.str();
    f.to_x = to_x_var.str();
    f.to_y = to_y_var.str();
    return f;
}

void MainWindow::write_form(const Form& f) {
    txt_from->push_text(f.from_text);
    txt_to->push_text(f.to_text);
    font_var.set(QString::fromStdString(f.font));
    from_size_var.set(QString::fromStdString(f.from_size));
    from_x_var.set(QString::fromStdString(f.from_x));
    from_y_var.set(QString::fromStdString(f.from_y));
    to_size_var.set(QString::fromStdString(f.to_size));
    to_x_var.set(QString::fromStdString(f.to_x));
    to_y_var.set(QString::fromStdString(f.to_y));
}

void MainWindow::gather_block() {
    Block& block = current_block();
    gather_text(txt_from->gathered_text(), block.from_text);
    gather_text(txt_to->gathered_text(), block.to_text);
    gather_fields(read_fields(), block);
}

void MainWindow::push_block() {
    write_form(push_form(current_block()));
}

// The old size's form is not gathered first: the pick drops unsaved typing in it.
void MainWindow::on_env_change() {
    push_block();
    draw_preview();
}

} // namespace posquill
