// The commands behind the window's events: redraw, drag end, save, print.
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

#include "main_window.h"
#include "preview_canvas.h"
#include "preview_description.h"
#include "print_command.h"
#include "settings_file.h"
#include "style.h"

namespace posquill {

namespace {

const Envelope& envelope_of(const TextVar& env_var) {
    const Envelope* env = find_envelope(env_var.str());
    return env ? *env : ENVELOPES[0];
}

} // namespace

void MainWindow::show_error(const QString& title, const QString& message) {
    QMessageBox::critical(this, title, message);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && (watched == txt_from_ || watched == txt_to_))
        draw_preview();
    else if (event->type() == QEvent::FocusOut && entries_.contains(watched))
        left_entry(static_cast<QLineEdit*>(watched));
    return QWidget::eventFilter(watched, event);
}

void MainWindow::draw_preview() {
    gather_block();
    // The window takes the size its content asks for, also when a smaller envelope makes
    // the content smaller, unless the user has sized the window differently.
    const QSize hint_before = sizeHint();
    const bool follows_content = isVisible() && size() == hint_before;
    canvas_->draw(current_block(), envelope_of(env_var_));
    describe_preview();
    status_var_.set(QStringLiteral("Drag an address on the preview to reposition it."));
    emit preview_drawn();
    if (!follows_content)
        return;
    // The new canvas size reaches the window's size hint only once the layouts between
    // them have been recomputed.
    for (QWidget* w = canvas_->parentWidget(); w; w = w->parentWidget()) {
        if (w->layout())
            w->layout()->activate();
        if (w == this)
            break;
    }
    if (sizeHint() != hint_before)
        resize(sizeHint());
}

// The redraw, then the status line names the field left and why its text is not used, so a
// user who never sees the tooltip still reads it.
void MainWindow::left_entry(QLineEdit* entry) {
    draw_preview();
    if (const QString note = unusable_note(entry); !note.isEmpty())
        status_var_.set(entry->accessibleName() + QStringLiteral(": ") + note);
}

void MainWindow::on_address_dropped(FieldSide side, const QString& x_text, const QString& y_text) {
    if (side == FieldSide::none)
        return;
    const bool from = side == FieldSide::from;
    (from ? from_x_var_ : to_x_var_).set(x_text);
    (from ? from_y_var_ : to_y_var_).set(y_text);
    gather_block();
    describe_preview();
}

void MainWindow::describe_preview() {
    const QString text = qstr(preview_description(current_block(), envelope_of(env_var_).label));
    if (canvas_->accessibleDescription() != text)
        canvas_->setAccessibleDescription(text);
}

// Why an entry's text is not used, in the words its tooltip shows; empty when it is used.
QString MainWindow::unusable_note(const QLineEdit* entry) const {
    const std::size_t i = field_index(std_text(entry->objectName()));
    if (i >= BLOCK_FIELDS.size())
        return {};
    switch (why_unusable(std_text(entry->text()), BLOCK_FIELDS[i].kind == FieldKind::size)) {
    case Unusable::no:
        return {};
    case Unusable::not_a_number:
        return QStringLiteral("not a number; the previous value is kept");
    case Unusable::out_of_range:
        return QStringLiteral("out of range; the previous value is kept");
    }
    return {};
}

void MainWindow::mark_unusable(QLineEdit* entry) {
    const QString note = unusable_note(entry);
    if (entry->accessibleDescription() == note)
        return;
    show_entry_unusable(entry, !note.isEmpty());
    entry->setAccessibleDescription(note);
    entry->setToolTip(note);
}

void MainWindow::save_settings() {
    gather_block();
    settings_.printer = printer_var_.str();
    settings_.envelope = env_var_.str();
    std::optional<std::string> failure;
    std::filesystem::path kept;
    try {
        failure = save_settings_file(place_.file, settings_, &kept);
    } catch (const std::exception& ex) {
        failure = ex.what();
    } catch (...) {
        failure = "Unknown error.";
    }
    if (failure) {
        show_error(QLatin1String(APP_NAME),
                   QStringLiteral("Could not save settings:\n") + qstr(*failure));
        return;
    }
    if (place_.read_file != place_.file) {
        // Said once: from now on the file read is the one saved.
        status_var_.set(QStringLiteral("Settings saved to %1; the old file under ~/AppData is "
                                       "left as it was.")
                            .arg(QString::fromStdU16String(place_.file.u16string())));
        place_.read_file = place_.file;
    } else if (!kept.empty()) {
        status_var_.set(QStringLiteral("Settings saved. The former file could not be read and is "
                                       "kept as %1.")
                            .arg(QString::fromStdU16String(kept.filename().u16string())));
    } else {
        status_var_.set(QStringLiteral("Settings saved."));
    }
}

void MainWindow::print_envelope() {
    // The form is gathered only where there is a system to print through.
    const PrintReply reply = print_shown(hooks_.system, hooks_.unavailable, [this] {
        gather_block();
        return ShownEnvelope{&current_block(), &envelope_of(env_var_), printer_var_.str()};
    });
    if (reply.sent)
        status_var_.set(qstr(reply.text));
    else
        show_error(QLatin1String(APP_NAME), qstr(reply.text));
}

} // namespace posquill
