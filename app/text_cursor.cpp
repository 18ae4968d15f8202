// The insertion cursor drawn in FG, one blink timer for the whole window.
#include "text_cursor.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include "style.h"

namespace posquill {

namespace {

// Qt's rate, read before it is turned off; a later window of the same program uses it too.
int flash_time() {
    // The function-local static is read once, on the first call, so a later TextCursors still gets
    // Qt's rate rather than the 0 the constructor sets.
    static const int time = QApplication::cursorFlashTime();
    return time;
}

} // namespace

TextCursors::TextCursors(QObject* parent) : QObject(parent) {
    // Half the flash time, because one period is a show and a hide: a rate of 1000 ms toggles
    // every 500 ms. A rate of 0 gives an interval of 0, which blinks() treats as a steady cursor.
    timer_.setInterval(flash_time() / 2);
    // Turned off only after flash_time() has read the rate; in the other order the cached rate
    // would be 0 and the cursors would never blink.
    QApplication::setCursorFlashTime(0);
    connect(&timer_, &QTimer::timeout, this, &TextCursors::blink);
}

void TextCursors::follow(QLineEdit* edit) {
    watch(edit);
    // Any move, selection or edit in the focused entry shows the cursor again and restarts the
    // blink; changes in an entry without the focus are ignored.
    const auto moved = [this, edit] {
        if (focused_ == edit)
            restart();
    };
    connect(edit, &QLineEdit::cursorPositionChanged, this, moved);
    connect(edit, &QLineEdit::selectionChanged, this, moved);
    connect(edit, &QLineEdit::textChanged, this, moved);
}

void TextCursors::follow(QPlainTextEdit* box) {
    watch(box);
    for (auto changed : {&QPlainTextEdit::cursorPositionChanged, &QPlainTextEdit::textChanged,
                         &QPlainTextEdit::selectionChanged})
        connect(box, changed, this, [this, box] {
            if (focused_ == box)
                restart();
        });
}

void TextCursors::watch(QWidget* control) {
    QWidget* owner = focus_owner(control);
    // Keyed by the focus owner because that is where FocusIn and FocusOut arrive: for a combo
    // box's entry the box gets them, and eventFilter maps the box back to the entry.
    controls_.insert(owner, control);
    owner->installEventFilter(this);
    // When the painting widget differs from the focus owner (a text box's viewport, or a combo
    // box's entry), it gets the filter too, so that its Paint events reach eventFilter.
    if (surface(control) != owner)
        surface(control)->installEventFilter(this);
}

QWidget* TextCursors::focus_owner(QWidget* control) {
    // Only the box's own lineEdit counts as the box's; any other child keeps its own focus.
    if (auto* box = qobject_cast<QComboBox*>(control->parentWidget());
        box && box->lineEdit() == control)
        return box;
    return control;
}

QWidget* TextCursors::surface(QWidget* control) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        return box->viewport();
    return control;
}

// Where Qt would draw its cursor: a line edit's cursor rectangle holds the one-pixel cursor
// five pixels in, a text box's is the cursor itself.
QRect TextCursors::cursor_rect(QWidget* control) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        const QRect r = box->cursorRect();
        // The width is forced to 1, so the bar is one pixel wide whatever width Qt reports.
        return QRect(r.x(), r.y(), 1, r.height());
    }
    const QRect r = control->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    if (r.isEmpty())
        return {};
    // For example, a rectangle at x 10 and 20 high becomes a bar at x 15 that is 1 wide and 19
    // high.
    return QRect(r.x() + 5, r.y(), 1, r.height() - 1);
}

bool TextCursors::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        if (QWidget* control = controls_.value(watched)) {
            if (event->type() == QEvent::FocusIn)
                focus_in(control);
            else
                focus_out(control);
        }
        break;
    }
    case QEvent::Paint: {
        // The sendEvent below passes this same Paint event through the filter again; painting_
        // lets that pass through to the control, so the control paints once, without recursion.
        if (painting_ || !focused_ || surface(focused_) != watched)
            break;
        // The control paints itself first; the cursor goes over it.
        painting_ = true;
        QCoreApplication::sendEvent(watched, event);
        painting_ = false;
        // Cleared on each paint, so that refresh later invalidates only what this paint actually
        // drew.
        drawn_ = {};
        if (on_) {
            const QRect r = cursor_rect(focused_);
            if (!r.isEmpty()) {
                QPainter painter(static_cast<QWidget*>(watched));
                painter.fillRect(r, QColor(FG));
                drawn_ = r;
            }
        }
        // True keeps Qt from delivering an event that the control has already handled above.
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TextCursors::focus_in(QWidget* control) {
    // When focus goes straight from one followed control to another without a FocusOut, the first
    // control's cursor is still cleared.
    if (focused_ && focused_ != control)
        focus_out(focused_);
    focused_ = control;
    drawn_ = {};
    restart();
}

void TextCursors::focus_out(QWidget* control) {
    if (focused_ != control)
        return;
    timer_.stop();
    if (!drawn_.isEmpty())
        surface(control)->update(drawn_);
    drawn_ = {};
    focused_ = nullptr;
}

bool TextCursors::blinks(QWidget* control) const {
    if (timer_.interval() <= 0)
        return false;
    const auto* edit = qobject_cast<const QLineEdit*>(control);
    // Text boxes always blink, and so does an entry holding up to LONG_VALUE characters; an entry
    // of 5000 characters keeps a steady cursor.
    return !edit || edit->text().size() <= LONG_VALUE;
}

void TextCursors::restart() {
    on_ = true;
    if (focused_ && blinks(focused_))
        timer_.start();
    else
        timer_.stop();
    refresh();
}

void TextCursors::blink() {
    // The text may have grown past LONG_VALUE since restart; in that case the timer stops and the
    // cursor stays shown.
    if (!focused_ || !blinks(focused_)) {
        timer_.stop();
        on_ = true;
    } else {
        on_ = !on_;
    }
    refresh();
}

void TextCursors::refresh() {
    if (!focused_)
        return;
    QWidget* s = surface(focused_);
    // The old rectangle is invalidated to erase the previous bar and the new one to draw the
    // current bar; the Paint filter then decides from on_ whether to draw it.
    if (!drawn_.isEmpty())
        s->update(drawn_);
    const QRect r = cursor_rect(focused_);
    if (!r.isEmpty())
        s->update(r);
}

} // namespace posquill
