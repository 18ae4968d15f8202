// The address box: verbatim give-back of a pushed text and a wrap mode that stays linear.
#include "address_box.h"

#include "style.h"

#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace posquill {

namespace {

qsizetype longest_line(QStringView text) {
    qsizetype longest = 0, start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n' || text[i] == u'\r' ||
            text[i] == QChar::ParagraphSeparator) {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

} // namespace

AddressBox::AddressBox(QWidget* parent) : QPlainTextEdit(parent) {
    // A tab is never wanted on an envelope; Tab and Shift+Tab move the focus on.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { shown_stale_ = true; });
}

void AddressBox::wrap_anywhere_from(qsizetype line_length) {
    if (line_length > LONG_LINE && wordWrapMode() != QTextOption::WrapAnywhere)
        setWordWrapMode(QTextOption::WrapAnywhere);
}

void AddressBox::push_text(const std::string& text) {
    pushed_ = text;
    const QString shown = QString::fromStdString(text);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrap_anywhere_from(longest_line(shown));
    setPlainText(shown); // also marks the document unmodified
    shown_stale_ = true;
}

const std::string& AddressBox::gathered_text() {
    // Undoing every edit marks the document unmodified again: it shows the pushed text.
    if (!document()->isModified())
        return pushed_;
    if (shown_stale_) {
        // The raw text keeps every character (the plain-text export would turn no-break
        // spaces into blanks); blocks and Shift+Return's line separators are line breaks.
        QString text = document()->toRawText();
        for (QChar& c : text)
            if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
                c = u'\n';
        shown_ = text.toStdString();
        shown_stale_ = false;
    }
    return shown_;
}

// A paste or drop of a long line switches the wrapping before the text is laid out.
void AddressBox::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText())
        wrap_anywhere_from(longest_line(source->text()) + textCursor().block().length());
    QPlainTextEdit::insertFromMimeData(source);
}

void AddressBox::keyReleaseEvent(QKeyEvent* event) {
    wrap_anywhere_from(textCursor().block().length());
    QPlainTextEdit::keyReleaseEvent(event);
}

} // namespace posquill

namespace posquill {

// The ring lies in the document margin, clear of the text.
void AddressBox::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(viewport());
        draw_focus_ring(painter, viewport()->rect());
    }
}

void AddressBox::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

} // namespace posquill
