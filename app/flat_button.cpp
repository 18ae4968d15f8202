// A flat button that paints itself, so no style adds hover or press effects.
#include "flat_button.h"

#include <QPainter>
#include <QStyle>

#include "style.h"

namespace posquill {

FlatButton::FlatButton(const QString& text, const char* background, const char* text_colour,
                       QMargins padding, QWidget* parent)
    : QPushButton(text, parent), padding_(padding) {
    // The two colours go into the Button and ButtonText palette roles, which paintEvent reads back
    // for the fill and the text.
    setPalette(with_colours(palette(),
                            {{QPalette::Button, background}, {QPalette::ButtonText, text_colour}}));
}

QSize FlatButton::sizeHint() const {
    // The text is measured with its '&' taken as a mnemonic, not a character, then grown by the
    // padding: a 40-pixel text with 8-pixel side padding gives 56.
    return fontMetrics().size(Qt::TextShowMnemonic, text()).grownBy(padding_);
}

QSize FlatButton::minimumSizeHint() const {
    return sizeHint();
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // No style panel is drawn, so hovering or pressing changes nothing.
    painter.fillRect(rect(), palette().button());
    if (hasFocus())
        draw_focus_ring(painter, rect());
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // Where the style hides shortcut underlines, the '&' is still dropped, just not underlined.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&painter, rect().marginsRemoved(padding_), flags, palette(), isEnabled(),
                          text(), QPalette::ButtonText);
}

} // namespace posquill
