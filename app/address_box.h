// An address text box: shows a pushed text, gives it back unchanged while the user has not
// edited it, and stays quick with huge texts.
#pragma once

#include <QPlainTextEdit>

#include <string>

namespace posquill {

class AddressBox : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit AddressBox(QWidget* parent = nullptr);

    // Empties the box and shows `text` (UTF-8); the box counts as unedited afterwards.
    void push_text(const std::string& text);
    // The pushed text, byte for byte, while the box is unedited (or edited back to it);
    // otherwise what the box shows, lines joined by line feeds.
    const std::string& gathered_text();

    // Lines longer than this are wrapped at any character: finding a word boundary
    // in a long run without one costs the text layout time quadratic in the run.
    static constexpr qsizetype LONG_LINE = 4096;

  protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    // Switches to wrapping anywhere once a line is this long; only a push switches back.
    void wrap_anywhere_from(qsizetype line_length);

    std::string pushed_;
    std::string shown_;       // what the box shows, converted once per change
    bool shown_stale_ = true; // the box changed since shown_ was made
};

} // namespace posquill
