// The address box: verbatim give-back of a pushed text, a wrap mode that stays linear and
// a gathered text kept up to date change by change.
#include "address_box.h"

#include "style.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

namespace posquill {

namespace {

qsizetype longest_line(QStringView text) {
    qsizetype longest = 0, start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'\n' || text[i] == u'\r' ||
            text[i] == QChar::ParagraphSeparator || text[i] == QChar::LineSeparator) {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

// Qt keeps a line layout and more for each block of a document, and walks all blocks on
// some edits: a text of many lines goes in as blocks of this many lines, parted within a
// block by line separators, which the box shows as the same breaks and gives back as line
// feeds. Shorter texts keep a block per line.
constexpr qsizetype LINES_PER_BLOCK = 64;
constexpr std::size_t GROUPED_FROM = 1024;

void group_lines(QString& text) {
    qsizetype line = 0;
    QChar* c = text.data();
    for (qsizetype i = 0; i < text.size(); ++i)
        if (c[i] == u'\n' && (i == 0 || c[i - 1] != u'\r') && ++line % LINES_PER_BLOCK != 0)
            c[i] = QChar::LineSeparator;
}

// The length of the line the cursor is in, as shown: a block may hold several.
qsizetype line_length_at(const QTextCursor& cursor) {
    const QString block = cursor.block().text();
    const qsizetype at = std::clamp<qsizetype>(cursor.positionInBlock(), 0, block.size());
    const qsizetype before = block.lastIndexOf(QChar::LineSeparator, at - 1);
    qsizetype after = block.indexOf(QChar::LineSeparator, at);
    if (after < 0)
        after = block.size();
    return after - (before + 1);
}

// Turns each line break the box makes of a text, in UTF-8, into one line feed: CR LF, CR,
// LF and the paragraph, line and frame separators U+2029, U+2028, U+FDD0 and U+FDD1. A
// document keeps a block break as U+2029 and Shift+Return's break as U+2028.
void breaks_to_line_feeds(std::string& s) {
    const std::size_t n = s.size();
    auto at = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t out = 0;
    for (std::size_t in = 0; in < n;) {
        const unsigned char c = at(in);
        std::size_t taken = 0;
        if (c == '\r')
            taken = in + 1 < n && s[in + 1] == '\n' ? 2 : 1;
        else if (c == 0xE2 && in + 2 < n && at(in + 1) == 0x80 &&
                 (at(in + 2) == 0xA8 || at(in + 2) == 0xA9))
            taken = 3;
        else if (c == 0xEF && in + 2 < n && at(in + 1) == 0xB7 &&
                 (at(in + 2) == 0x90 || at(in + 2) == 0x91))
            taken = 3;
        if (taken) {
            s[out++] = '\n';
            in += taken;
        } else {
            s[out++] = s[in++];
        }
    }
    s.resize(out);
}

} // namespace

AddressBox::AddressBox(QWidget* parent) : QPlainTextEdit(parent) {
    // A tab is never wanted on an envelope; Tab and Shift+Tab move the focus on.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &AddressBox::follow_change);
    rebuild_shown(QString());
}

void AddressBox::wrap_anywhere_from(qsizetype line_length) {
    if (line_length > LONG_LINE && wordWrapMode() != QTextOption::WrapAnywhere)
        setWordWrapMode(QTextOption::WrapAnywhere);
}

void AddressBox::push_text(const std::string& text) {
    // The document is laid out at the box's width before it holds the text, so that the
    // box's first showing need not lay out every line of a huge text again. A resize
    // event lays out the viewport; the document follows only in resizeEvent.
    if (!isVisible()) {
        QResizeEvent resize(size(), QSize());
        QCoreApplication::sendEvent(this, &resize);
        resizeEvent(&resize);
    }
    pushed_ = text;
    QString shown = QString::fromStdString(text);
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= GROUPED_FROM)
        group_lines(shown);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrap_anywhere_from(longest_line(shown));
    pushing_ = true;
    setPlainText(shown); // also marks the document unmodified
    pushing_ = false;
    rebuild_shown(shown);
    if (!shown_valid_)
        rebuild_shown(document()->toRawText());
}

const std::string& AddressBox::gathered_text() {
    // Undoing every edit marks the document unmodified again: it shows the pushed text.
    if (!document()->isModified())
        return pushed_;
    if (!shown_valid_)
        rebuild_shown(document()->toRawText());
    return shown_;
}

// `text` is the document's text, or the text it was just set to: the conversion turns
// each break the document makes of it into a line feed. The raw text keeps every
// character (the plain-text export would turn no-break spaces into blanks).
void AddressBox::rebuild_shown(const QString& text) {
    // Room to grow: the first edits of a huge text then move it within its buffer
    // instead of copying it to a new one.
    const QByteArray bytes = text.toUtf8();
    const auto size = static_cast<std::size_t>(bytes.size());
    shown_ = std::string();
    shown_.reserve(size + size / 8 + 4096);
    shown_.append(bytes.constData(), size);
    breaks_to_line_feeds(shown_);
    shown_length_ = document()->characterCount() - 1;
    marks_.assign(1, Mark{0, 0});
    mark(0);
    // A set text the document split differently than assumed is read back from it.
    qsizetype length = 0;
    advance(0, length, std::numeric_limits<qsizetype>::max());
    shown_valid_ = length == shown_length_;
}

std::size_t AddressBox::advance(std::size_t byte, qsizetype& position, qsizetype to) const {
    const std::size_t n = shown_.size();
    while (position < to && byte < n) {
        const auto lead = static_cast<unsigned char>(shown_[byte]);
        // A character outside the basic plane is two document positions.
        const int bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        byte += static_cast<std::size_t>(bytes);
        position += bytes == 4 ? 2 : 1;
    }
    return std::min(byte, n);
}

std::size_t AddressBox::byte_of(qsizetype position) const {
    auto it = std::upper_bound(marks_.begin(), marks_.end(), position,
                               [](qsizetype p, const Mark& m) { return p < m.position; });
    --it; // the first mark is at position 0
    qsizetype reached = it->position;
    return advance(it->byte, reached, position);
}

void AddressBox::mark(std::size_t first) {
    const qsizetype until =
        first + 1 < marks_.size() ? marks_[first + 1].position : shown_length_;
    std::vector<Mark> laid;
    Mark at = marks_[first];
    while (at.position + MARK_STEP < until) {
        at.byte = advance(at.byte, at.position, at.position + MARK_STEP);
        if (at.position >= until)
            break;
        laid.push_back(at);
    }
    marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(first) + 1, laid.begin(),
                  laid.end());
}

void AddressBox::follow_change(int position, int removed, int added) {
    if (pushing_ || !shown_valid_)
        return;
    QTextDocument* doc = document();
    const qsizetype length = doc->characterCount() - 1;
    // Qt may count the document's closing separator, which no text holds, in a change.
    qsizetype at = position;
    qsizetype gone = std::min<qsizetype>(removed, shown_length_ - at);
    qsizetype come = std::min<qsizetype>(added, length - at);
    if (at < 0 || gone < 0 || come < 0 || shown_length_ - gone + come != length) {
        shown_valid_ = false; // read back whole when next gathered
        return;
    }
    // A change beside half of a surrogate pair takes in the whole pair, so the span's
    // bytes are those the whole text's conversion gives it.
    if (at > 0 && doc->characterAt(int(at - 1)).isHighSurrogate()) {
        --at;
        ++gone;
        ++come;
    }
    if (at + come < length && doc->characterAt(int(at + come)).isLowSurrogate()) {
        ++gone;
        ++come;
    }
    const std::size_t begin = byte_of(at);
    const std::size_t end = byte_of(at + gone);
    std::string bytes;
    if (come > 0) {
        QTextCursor span(doc);
        span.setPosition(int(at));
        span.setPosition(int(at + come), QTextCursor::KeepAnchor);
        bytes = span.selectedText().toStdString();
        breaks_to_line_feeds(bytes);
    }
    shown_.replace(begin, end - begin, bytes);
    shown_length_ = length;

    // Marks inside the replaced span go; those after it move with the text.
    auto after_start = std::upper_bound(marks_.begin(), marks_.end(), at,
                                        [](qsizetype p, const Mark& m) { return p < m.position; });
    auto after_span = std::lower_bound(after_start, marks_.end(), at + gone,
                                       [](const Mark& m, qsizetype p) { return m.position < p; });
    for (auto m = after_span; m != marks_.end(); ++m) {
        m->position += come - gone;
        m->byte = m->byte - (end - begin) + bytes.size();
    }
    const auto kept = marks_.erase(after_start, after_span);
    mark(static_cast<std::size_t>(kept - marks_.begin()) - 1);
}

// A paste or drop of a long line switches the wrapping before the text is laid out.
void AddressBox::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText())
        wrap_anywhere_from(longest_line(source->text()) + line_length_at(textCursor()));
    QPlainTextEdit::insertFromMimeData(source);
}

void AddressBox::keyReleaseEvent(QKeyEvent* event) {
    wrap_anywhere_from(line_length_at(textCursor()));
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

// Qt lays the whole document out again at every resize that may change the width, and
// for a text of many lines that makes a line layout for each line; a resize that leaves
// the viewport as wide as at the last layout (the box's first showing, its size settled
// at the push) is passed on as one that keeps the width.
void AddressBox::resizeEvent(QResizeEvent* event) {
    if (event->oldSize().width() != event->size().width() &&
        viewport()->width() == laid_out_width_) {
        QResizeEvent same_width(event->size(),
                                QSize(event->size().width(), event->oldSize().height()));
        QPlainTextEdit::resizeEvent(&same_width);
        return;
    }
    QPlainTextEdit::resizeEvent(event);
    laid_out_width_ = viewport()->width();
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
