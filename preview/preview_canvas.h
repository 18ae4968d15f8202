// The preview canvas widget: draws the envelope with both addresses and lets the user
// drag an address. The picture's geometry itself is computed elsewhere, without Qt.
#pragma once

#include <QWidget>

#include "block.h"

namespace posquill {

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget* parent = nullptr);

    // Replaces the whole picture with the four items for this block and envelope and
    // sets the requested size to cw + 20 by ch + 20 pixels.
    void draw(const Block& block, const Envelope& env);

signals:
    // A drag of an address ended: tag "from" or "to", and the new X and Y in inches as
    // two-decimal texts. The window writes them into the fields and gathers.
    void address_dropped(const QString& tag, const QString& x_text, const QString& y_text);
};

}  // namespace posquill
