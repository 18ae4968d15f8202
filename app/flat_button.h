// The window's two buttons: flat, in their own colours, with the focus ring along the edge.
#pragma once

#include <QMargins>
#include <QPushButton>
#include <QString>

namespace posquill {

// A flat button: its own background, no border, the text inside a padding, and the focus
// ring along its edge while it has the focus; hovering and pressing change nothing.
class FlatButton : public QPushButton {
  public:
    FlatButton(const QString& text, const char* background, const char* text_colour,
               QMargins padding, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QMargins padding_;
};

} // namespace posquill
