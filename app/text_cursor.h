// The insertion cursor of the window's entries and text boxes: drawn here in the text colour
// and blinking here, in place of Qt's, which inverts the field and repaints a whole entry at
// each blink.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace posquill {

class TextCursors : public QObject {
  public:
    // Turns Qt's own blinking off for the whole program; the cursors of the controls followed
    // here blink at the rate Qt would have used (a rate of 0: a steady cursor).
    explicit TextCursors(QObject* parent);

    // The control's cursor is drawn and blinked from now on; Qt's is made invisible.
    void follow(QLineEdit* edit);
    void follow(QPlainTextEdit* box);

    // An entry's paint covers its whole value, which for a long one costs more than an idle
    // program may spend: such a value keeps a steady cursor.
    static constexpr qsizetype LONG_VALUE = 4096;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The widget that takes a control's focus (a combo box for its entry) and the one it
    // paints on (a text box's viewport).
    static QWidget* focus_owner(QWidget* control);
    static QWidget* surface(QWidget* control);
    void watch(QWidget* control);
    // The cursor's rectangle on the surface, or an empty one.
    static QRect cursor_rect(QWidget* control);
    void focus_in(QWidget* control);
    void focus_out(QWidget* control);
    // The cursor shown again and the blink started over, as after any key or click.
    void restart();
    void blink();
    bool blinks(QWidget* control) const;
    // Asks for a repaint of where the cursor was drawn and where it is now.
    void refresh();

    QHash<const QObject*, QPointer<QWidget>> controls_; // by the widget that takes their focus
    QTimer timer_;
    QPointer<QWidget> focused_; // the followed control that has the focus, if any
    QRect drawn_;               // where the cursor was last drawn, on focused_'s surface
    bool on_ = true;
    bool painting_ = false;
};

} // namespace posquill
