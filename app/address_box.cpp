// The address box: verbatim give-back of a pushed text where it was not edited, a wrap mode
// that stays linear and a gathered text kept up to date change by change.
#include "address_box.h"

#include "style.h"
#include "utf8.h"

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

// The length of the well-formed UTF-8 character at `i`, as Qt reads it; 0 where the bytes
// are none (a stray byte, a cut sequence, an overlong form, a surrogate, beyond U+10FFFF).
std::size_t utf8_char_length(std::string_view s, std::size_t i) {
    const Utf8Read r = read_utf8(s, i);
    return r.is_character() ? r.length : 0;
}

// Whether the character at `i`, `n` bytes long, is one the box shows as a line break.
bool is_break(std::string_view s, std::size_t i, std::size_t n) {
    if (n == 1)
        return s[i] == '\r' || s[i] == '\n';
    return n == 3 && (s.substr(i, 3) == "\xe2\x80\xa8" || s.substr(i, 3) == "\xe2\x80\xa9" ||
                      s.substr(i, 3) == "\xef\xb7\x90" || s.substr(i, 3) == "\xef\xb7\x91");
}

// What the box shows for bytes that are not UTF-8, in UTF-8.
std::string shown_form(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

// The pieces a run of bytes that are not UTF-8 parts into: an encoded surrogate, which the
// file's reader makes of an escaped lone surrogate, else a single byte.
std::size_t odd_piece_length(std::string_view s, std::size_t i) {
    return surrogate_form_at(s, i) ? 3 : 1;
}

} // namespace

AddressBox::AddressBox(QWidget* parent) : QPlainTextEdit(parent) {
    // A tab is never wanted on an envelope; Tab and Shift+Tab move the focus on.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &AddressBox::follow_change);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &AddressBox::keep_cursor_block_shaped);
    rebuild_shown(QString());
}

void AddressBox::keep_cursor_block_shaped() {
    const QTextBlock current = textCursor().block();
    const int wanted = hasFocus() && current.length() > LONG_LINE ? current.blockNumber() : -1;
    if (wanted == shaped_block_)
        return;
    if (const QTextBlock old = document()->findBlockByNumber(shaped_block_); old.isValid())
        old.layout()->setCacheEnabled(false);
    if (wanted >= 0)
        current.layout()->setCacheEnabled(true);
    shaped_block_ = wanted;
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
    shaped_block_ = -1; // the document's blocks are made anew
    setPlainText(shown); // also marks the document unmodified
    pushing_ = false;
    rebuild_shown(shown);
    if (!shown_valid_)
        rebuild_shown(document()->toRawText());
    keep_pushed_bytes();
}

const std::string& AddressBox::gathered_text() {
    // Undoing every edit marks the document unmodified again: it shows the pushed text.
    if (!document()->isModified())
        return pushed_;
    if (!shown_valid_)
        rebuild_shown(document()->toRawText());
    if (kept_.empty())
        return shown_;
    if (!gathered_valid_) {
        gathered_.clear();
        gathered_.reserve(shown_.size() + shown_.size() / 8);
        std::size_t at = 0;
        for (const Kept& k : kept_) {
            gathered_.append(shown_, at, k.byte - at);
            gathered_.append(pushed_, k.pushed, k.length);
            at = k.byte + k.shown;
        }
        gathered_.append(shown_, at);
        gathered_valid_ = true;
    }
    return gathered_;
}

// Walks the pushed bytes beside what the box shows for them. Where they agree nothing is
// kept; a break is one line feed shown; bytes that are not UTF-8 show as Qt's conversion
// gives them; a character nothing shows for (a leading byte-order mark) is kept at its place.
// A text the walk cannot follow to the end keeps nothing: an edit then gives what is shown.
void AddressBox::keep_pushed_bytes() {
    kept_.clear();
    gathered_valid_ = false;
    if (!shown_valid_)
        return;
    const std::string_view from = pushed_;
    const std::string_view shown = shown_;
    std::size_t i = 0, j = 0;
    auto keep = [&](std::size_t length, std::size_t shown_length, bool odd = false) {
        kept_.push_back({j, shown_length, i, length, odd});
        i += length;
        j += shown_length;
    };
    while (i < from.size()) {
        const auto c = static_cast<unsigned char>(from[i]);
        if (c < 0x80 && c != '\r' && j < shown.size() && shown[j] == from[i]) {
            ++i, ++j;
            continue;
        }
        if (const std::size_t n = utf8_char_length(from, i); n > 0) {
            if (is_break(from, i, n) && j < shown.size() && shown[j] == '\n') {
                const std::size_t length = from.substr(i, 2) == "\r\n" ? 2 : n;
                keep(length, 1);
            } else if (!is_break(from, i, n) && shown.substr(j, n) == from.substr(i, n)) {
                i += n, j += n;
            } else {
                keep(n, 0);
            }
            continue;
        }
        std::size_t end = i;
        while (end < from.size() && utf8_char_length(from, end) == 0)
            ++end;
        const std::string run_shown = shown_form(from.substr(i, end - i));
        if (shown.substr(j, run_shown.size()) != run_shown)
            break;
        // Kept piece by piece where the pieces show alone as the run shows, so an edit
        // within the run leaves the pieces it did not touch.
        std::vector<std::size_t> piece_shown;
        std::size_t total = 0;
        for (std::size_t k = i; k < end; k += odd_piece_length(from, k)) {
            const std::size_t piece = odd_piece_length(from, k);
            piece_shown.push_back(shown_form(from.substr(k, piece)).size());
            total += piece_shown.back();
        }
        if (total != run_shown.size()) {
            keep(end - i, run_shown.size(), true);
            continue;
        }
        for (const std::size_t piece : piece_shown)
            keep(odd_piece_length(from, i), piece, true);
    }
    if (i != from.size() || j != shown.size())
        kept_.clear();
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
    kept_.clear();
    gathered_valid_ = false;
    shown_.reserve(size + size / 8 + 4096);
    shown_.append(bytes.constData(), size);
    breaks_to_line_feeds(shown_);
    shown_length_ = document()->characterCount() - 1;
    marks_.assign(1, Mark{0, 0});
    lay_marks_after(0);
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

void AddressBox::lay_marks_after(std::size_t first) {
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
    follow_kept(begin, end, bytes);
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
    lay_marks_after(static_cast<std::size_t>(kept - marks_.begin()) - 1);
}

// Qt may report a span wider than what changed (a whole selection typed over with the same
// text, the halves of a pair taken in above), so only the bytes that differ count as edited.
void AddressBox::follow_kept(std::size_t begin, std::size_t end, const std::string& bytes) {
    gathered_valid_ = false;
    if (kept_.empty())
        return;
    const std::string_view before = std::string_view(shown_).substr(begin, end - begin);
    const std::string_view after = bytes;
    std::size_t same_start = 0;
    while (same_start < before.size() && same_start < after.size() &&
           before[same_start] == after[same_start])
        ++same_start;
    std::size_t same_end = 0;
    while (same_end < before.size() - same_start && same_end < after.size() - same_start &&
           before[before.size() - 1 - same_end] == after[after.size() - 1 - same_end])
        ++same_end;
    // Whole characters only: a character that changed counts as edited from its first byte.
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    while (same_start > 0 && same_start < before.size() && continuation(before[same_start]))
        --same_start;
    while (same_end > 0 && continuation(before[before.size() - same_end]))
        --same_end;
    const std::size_t from = begin + same_start;
    const std::size_t to = end - same_end;
    // Kept bytes wholly before the edit stay; a place kept for a character nothing shows
    // for stays before what is typed there. Those wholly after it move with the text. Bytes
    // that are not UTF-8 go as well when the edit only touches them: beside new neighbours
    // they could read as a character the box never showed.
    const auto edited = [from, to](const Kept& k) {
        return k.odd ? k.byte <= to && k.byte + k.shown >= from
                     : k.byte < to && k.byte + k.shown > from;
    };
    const auto moved = std::find_if(kept_.begin(), kept_.end(),
                                    [from](const Kept& k) { return k.byte + k.shown >= from; });
    auto out = moved;
    for (auto k = moved; k != kept_.end(); ++k) {
        if (edited(*k))
            continue;
        if (k->byte >= to && !(k->shown == 0 && k->byte == from))
            k->byte = k->byte - before.size() + after.size();
        *out++ = *k;
    }
    kept_.erase(out, kept_.end());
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
    keep_cursor_block_shaped();
    viewport()->update();
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    keep_cursor_block_shaped();
    viewport()->update();
}

} // namespace posquill
