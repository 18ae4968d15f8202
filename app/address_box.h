// An address text box: shows a pushed text, gives back the pushed bytes of everything the user
// has not edited (the bookkeeping is AddressText's), and stays quick with huge texts.
#pragma once

#include <QPlainTextEdit>

#include "address_text.h"

#include <string>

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
    // not UTF-8, a lone surrogate come back as they came, whatever the box shows for them.
    const std::string& gathered_text();

    // Lines longer than this are wrapped at any character: finding a word boundary
    // in a long run without one costs the text layout time quadratic in the run.
    static constexpr qsizetype LONG_LINE = 4096;
    // A character cluster longer than this (a letter with thousands of combining marks) shows
    // broken onto lines of this many code units: the text layout's time grows faster than the
    // cluster. Only the box shows the breaks; they are not in the gathered text.
    static constexpr qsizetype LONG_CLUSTER = 256;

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

    // Tells the text each change of the document, so an edit costs in proportion to what
    // it changed rather than to the whole text.
    void follow_change(int position, int removed, int added);

    AddressText text_;
    bool stale_ = false; // the text lost step with the document: read back when next asked
    bool pushing_ = false;
    int laid_out_width_ = -1; // the viewport's width when the document was last laid out
    int shaped_block_ = -1;   // the number of the block kept shaped, or -1
};

} // namespace posquill
