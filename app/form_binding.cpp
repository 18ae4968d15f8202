// Copying between the form's controls and the current layout block.
#include "address_box.h"
#include "main_window.h"
#include "room.h"

namespace posquill {

Block& MainWindow::current_block() {
    if (Block* b = settings_.block(env_var_.str()))
        return *b;
    // Not reached while the envelope box lists only catalogue labels, each of which has
    // a block; kept so a missing one can never be dereferenced.
    return *settings_.block(ENVELOPES[0].label);
}

AddressBox* MainWindow::address_box(FieldSide side) const {
    return side == FieldSide::from ? txt_from_ : txt_to_;
}

// The font and the six number fields; the texts stay in their boxes.
Form MainWindow::read_fields() const {
    Form form;
    for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i)
        if (BLOCK_FIELDS[i].kind != FieldKind::text)
            form.*BLOCK_FIELDS[i].shown = field_vars_[i].str();
    return form;
}

// The font and the six number fields; the texts go to their boxes straight from the block.
void MainWindow::write_fields(const Form& form) {
    for (std::size_t i = 0; i < BLOCK_FIELDS.size(); ++i)
        if (BLOCK_FIELDS[i].kind != FieldKind::text)
            field_vars_[i].set(qstr(form.*BLOCK_FIELDS[i].shown));
}

void MainWindow::gather_block() {
    Block& block = current_block();
    for (const BlockField& f : BLOCK_FIELDS)
        if (f.kind == FieldKind::text)
            gather_text(address_box(f.side)->gathered_text(), block.*f.text);
    gather_fields(read_fields(), block);
}

void MainWindow::push_block() {
    Block& block = current_block();
    for (const BlockField& f : BLOCK_FIELDS) {
        if (f.kind != FieldKind::text)
            continue;
        std::string& text = block.*f.text;
        // Room to grow while the window fills, so gathering the first edit of a huge
        // text copies it into memory already held.
        if (text.capacity() < with_room(text.size()))
            reserve_room(text, text.size());
        address_box(f.side)->push_text(text);
    }
    write_fields(push_fields(block));
}

// The old size's form is not gathered first: the pick drops unsaved typing in it.
void MainWindow::on_env_change() {
    push_block();
    draw_preview();
}

} // namespace posquill
