// The address box: the document's changes passed to the address text, which keeps the pushed
// bytes; a wrap mode and a cluster breaking that keep the layout linear; the resize tricks.
#include "address_box.h"

#include "style.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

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

// A stretch of this many code units or more without an ASCII character may hold a long
// character cluster: an ASCII character is never part of a cluster but as its first.
std::u16string_view as_units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Where `text` gets a break the box adds: every LONG_CLUSTER code units within a character
// cluster longer than that, never between the halves of a surrogate pair. Only stretches
// without an ASCII character are searched, so an ordinary text costs one pass.
std::vector<std::size_t> long_cluster_breaks(const QString& text) {
    constexpr qsizetype LONG = AddressBox::LONG_CLUSTER;
    std::vector<std::size_t> breaks;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i].unicode() < 0x80) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && text[end].unicode() >= 0x80)
            ++end;
        if (end - i >= LONG) {
            const qsizetype start = i > 0 ? i - 1 : i;
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.constData() + start,
                                         end - start);
            qsizetype from = 0;
            for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary()) {
                for (qsizetype at = from + LONG; at < to; at += LONG) {
                    qsizetype p = start + at;
                    if (text[p].isLowSurrogate() && text[p - 1].isHighSurrogate())
                        ++p;
                    if (breaks.empty() || breaks.back() < std::size_t(p))
                        breaks.push_back(std::size_t(p));
                }
                from = to;
            }
        }
        i = end;
    }
    return breaks;
}

// `text` with a paragraph separator before each of `breaks`; the breaks' indices in the result.
std::vector<std::size_t> add_breaks(QString& text, const std::vector<std::size_t>& breaks) {
    if (breaks.empty())
        return {};
    QString out;
    out.reserve(text.size() + qsizetype(breaks.size()));
    std::vector<std::size_t> at;
    at.reserve(breaks.size());
    qsizetype from = 0;
    for (const std::size_t b : breaks) {
        out.append(QStringView(text).mid(from, qsizetype(b) - from));
        at.push_back(std::size_t(out.size()));
        out.append(QChar::ParagraphSeparator);
        from = qsizetype(b);
    }
    out.append(QStringView(text).mid(from));
    text = std::move(out);
    return at;
}

} // namespace

AddressBox::AddressBox(QWidget* parent) : QPlainTextEdit(parent) {
    // A tab is never wanted on an envelope; Tab and Shift+Tab move the focus on.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this, &AddressBox::follow_change);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &AddressBox::keep_cursor_block_shaped);
    // A scroll moves the viewport's pixels and repaints only the strip it uncovers, so the
    // focus ring's edge would be carried into the text; the ring is repainted whole instead.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
        if (dy != 0 && hasFocus())
            viewport()->update();
    });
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
    QString shown = QString::fromStdString(text);
    const std::vector<std::size_t> added = add_breaks(shown, long_cluster_breaks(shown));
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= GROUPED_FROM)
        group_lines(shown);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrap_anywhere_from(longest_line(shown));
    pushing_ = true;
    shaped_block_ = -1;  // the document's blocks are made anew
    setPlainText(shown); // also marks the document unmodified
    pushing_ = false;
    // A text the document split otherwise than assumed is read back from it.
    stale_ = false;
    if (text_.push(text, as_units(shown), added) != std::size_t(document()->characterCount() - 1))
        text_.push(text, as_units(document()->toRawText()));
}

const std::string& AddressBox::gathered_text() {
    // Undoing every edit marks the document unmodified again: it shows the pushed text.
    if (!document()->isModified())
        return text_.pushed();
    if (stale_) {
        // The raw text keeps every character (the plain-text export would turn no-break
        // spaces into blanks).
        text_.resync(as_units(document()->toRawText()));
        stale_ = false;
    }
    return text_.text();
}

void AddressBox::follow_change(int position, int removed, int added) {
    if (pushing_ || stale_)
        return;
    const qsizetype length = document()->characterCount() - 1;
    const auto known = static_cast<qsizetype>(text_.length());
    // Qt may count the document's closing separator, which no text holds, in a change.
    const qsizetype gone = std::min<qsizetype>(removed, known - position);
    const qsizetype come = std::min<qsizetype>(added, length - position);
    if (position < 0 || gone < 0 || come < 0 || known - gone + come != length) {
        stale_ = true;
        return;
    }
    QString typed;
    if (come > 0) {
        QTextCursor span(document());
        span.setPosition(position);
        span.setPosition(int(position + come), QTextCursor::KeepAnchor);
        typed = span.selectedText();
    }
    if (!text_.edit(std::size_t(position), std::size_t(gone), as_units(typed)))
        stale_ = true;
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
