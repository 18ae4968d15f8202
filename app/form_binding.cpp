// Copying between the form's controls and the current layout block.
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "main_window.h"

namespace posquill {

namespace {

// The box's text with every character kept: the document's plain-text export would turn
// no-break spaces into blanks. Blocks are the lines, joined by line feeds; Shift+Return
// breaks a line inside a block with a line separator, which is a line break too.
std::string box_text(const QPlainTextEdit* box) {
    QString text;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
        if (b != box->document()->begin())
            text += QLatin1Char('\n');
        text += b.text();
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text.toStdString();
}

void set_box_text(QPlainTextEdit* box, const std::string& text) {
    box->setPlainText(QString::fromStdString(text));
}

} // namespace

Block& MainWindow::current_block() {
    if (Block* b = settings_.block(env_var.str()))
        return *b;
    // Not reached while the envelope box lists only catalogue labels, each of which has
    // a block; kept so a missing one can never be dereferenced.
    return *settings_.block(ENVELOPES[0].label);
}

Form MainWindow::read_form() const {
    Form f;
    f.from_text = box_text(txt_from);
    f.to_text = box_text(txt_to);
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
    set_box_text(txt_from, f.from_text);
    set_box_text(txt_to, f.to_text);
    font_var.set(QString::fromStdString(f.font));
    from_size_var.set(QString::fromStdString(f.from_size));
    from_x_var.set(QString::fromStdString(f.from_x));
    from_y_var.set(QString::fromStdString(f.from_y));
    to_size_var.set(QString::fromStdString(f.to_size));
    to_x_var.set(QString::fromStdString(f.to_x));
    to_y_var.set(QString::fromStdString(f.to_y));
}

void MainWindow::gather_block() {
    gather_form(read_form(), current_block());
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
