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

AddressBox* MainWindow::address_box(FieldSide side) const {
    return side == FieldSide::from ? txt_from : txt_to;
}

// The font and the six number fields; the texts stay in their boxes.
Form MainWindow::read_fields() const {
    Form form;
    for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i)
        if (BLOCK_FIELDS[i].kind != FieldKind::text)
            form.*BLOCK_FIELDS[i].shown = field_vars[i].str();
    return form;
}

void MainWindow::write_form(const Form& form) {
    for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i) {
        const BlockField& f = BLOCK_FIELDS[i];
        if (f.kind == FieldKind::text)
            address_box(f.side)->push_text(form.*f.shown);
        else
            field_vars[i].set(QString::fromStdString(form.*f.shown));
    }
}

void MainWindow::gather_block() {
    Block& block = current_block();
    for (const BlockField& f : BLOCK_FIELDS)
        if (f.kind == FieldKind::text)
            gather_text(address_box(f.side)->gathered_text(), block.*f.text);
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
