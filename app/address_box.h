// An address text box: shows a pushed text, gives back the pushed bytes of everything the user
// has not edited, and stays quick with huge texts.
#pragma once

#include <QPlainTextEdit>

#include <cstddef>
#include <string>
#include <vector>

namespace posquill {

class AddressBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit AddressBox(QWidget* parent = nullptr);

    // Empties the box and shows `text` (UTF-8); the box counts as unedited afterwards.
    void push_text(const std::string& text);
    // The pushed text, byte for byte, while the box is unedited (or edited back to it);
    // otherwise what the box shows, lines joined by line feeds, where each character the
    // user has not edited keeps its pushed bytes: a CR LF, a CR, a separator, bytes that are
    // not UTF-8 come back as they came, whatever the box shows for them.
    const std::string& gathered_text();

    // Lines longer than this are wrapped at any character: finding a word boundary
    // in a long run without one costs the text layout time quadratic in the run.
    static constexpr qsizetype LONG_LINE = 4096;

  protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Switches to wrapping anywhere once a line is this long; only a push switches back.
    void wrap_anywhere_from(qsizetype line_length);
    // Qt drops a block's shaped text once it is laid out and shapes the whole block again at
    // each paint, the cursor's blink included: for a huge line a third of a core while the
    // program idles. The long block the cursor is in keeps its shaping while the box has the
    // focus.
    void keep_cursor_block_shaped();

    // shown_ follows the document change by change, so an edit costs in proportion to
    // what it changed rather than to the whole text.
    void follow_change(int position, int removed, int added);
    void rebuild_shown(const QString& text);
    std::size_t byte_of(qsizetype position) const;
    std::size_t advance(std::size_t byte, qsizetype& position, qsizetype to) const;
    // Lays marks every MARK_STEP positions between mark `first` and the next one (or the end).
    void lay_marks_after(std::size_t first);
    // Finds in shown_ the pushed characters whose bytes differ from what the box shows.
    void keep_pushed_bytes();
    // Forgets the kept bytes within the replaced span of shown_ and moves those after it.
    void follow_kept(std::size_t begin, std::size_t end, const std::string& bytes);

    // A document position with its byte offset in shown_, on a character boundary.
    struct Mark {
        qsizetype position;
        std::size_t byte;
    };
    // Marks lie about this many document positions apart, so finding the byte offset
    // of a position walks at most about as many bytes.
    static constexpr qsizetype MARK_STEP = 2048;

    std::string pushed_;
    std::string shown_;               // what the box shows, breaks as line feeds
    qsizetype shown_length_ = 0;      // the document positions shown_ covers
    std::vector<Mark> marks_;         // sorted, the first at position 0

    // The `shown` bytes at `byte` in shown_ stand for the `length` bytes at `pushed` in
    // pushed_: a CR LF shows as one line feed, a byte that is not UTF-8 as a replacement
    // character, a leading byte-order mark as nothing.
    struct Kept {
        std::size_t byte;
        std::size_t shown;
        std::size_t pushed;
        std::size_t length;
        bool odd; // bytes that are not UTF-8
    };
    std::vector<Kept> kept_;          // sorted, none overlapping
    std::string gathered_;            // shown_ with the kept bytes put back
    bool gathered_valid_ = false;
    bool shown_valid_ = false;        // false: rebuilt from the document when next asked
    bool pushing_ = false;
    int laid_out_width_ = -1; // the viewport's width when the document was last laid out
    int shaped_block_ = -1;   // the number of the block kept shaped, or -1
};

} // namespace posquill
