// The window's three combo boxes: their lists made late and coloured like the box.
#pragma once

#include <QComboBox>
#include <QSize>

namespace posquill {

// A combo box whose list is made only when it first opens, not at start-up, and takes the
// box's colours then: a list that is a window of its own inherits none of them.
class FlatComboBox : public QComboBox {
  public:
    // An editable box gets its line edit without the list that QComboBox::setEditable
    // makes on the way.
    FlatComboBox(bool editable, QWidget* parent);
    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    QSize with_icon_room(QSize hint) const;
};

} // namespace posquill
