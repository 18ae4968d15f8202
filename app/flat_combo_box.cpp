// A combo box that makes its list when it first opens.
#include "flat_combo_box.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace posquill {

FlatComboBox::FlatComboBox(bool editable, QWidget* parent) : QComboBox(parent) {
    if (editable) {
        auto* edit = new QLineEdit(this);
        edit->setPalette(palette());
        setLineEdit(edit);
    }
}

// As tall as a box that keeps room for an item's icon beside its text. Qt's own size policy
// for that (AdjustToMinimumContentsLengthWithIcon) would make the list at once; the width
// is fixed by set_width_chars in any case.
QSize FlatComboBox::with_icon_room(QSize hint) const {
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // QComboBox keeps a pixel above and below an icon.
    const QSize icon(hint.width(), iconSize().height() + 2);
    return hint.expandedTo(style()->sizeFromContents(QStyle::CT_ComboBox, &opt, icon, this));
}

// The box's width is counted in characters (set_width_chars), so its hint is the one for that
// many characters; the full hint would measure every item first.
QSize FlatComboBox::sizeHint() const {
    return minimumSizeHint();
}

QSize FlatComboBox::minimumSizeHint() const {
    return with_icon_room(QComboBox::minimumSizeHint());
}

void FlatComboBox::showPopup() {
    // The list of a read-only box is drawn as a menu, which takes the application's menu
    // colours for every role its own palette does not set.
    view()->setPalette(palette());
    QComboBox::showPopup();
}

} // namespace posquill
