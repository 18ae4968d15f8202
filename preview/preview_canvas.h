// The preview canvas widget: draws the envelope with both addresses and lets the user
// drag an address. The picture's geometry itself is computed elsewhere, without Qt.
#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

#include "block.h"
#include "preview_drag.h"
#include "preview_geometry.h"
#include "preview_pick.h"
#include "preview_text.h"

namespace posquill {

class PreviewCanvas : public QWidget {
    Q_OBJECT
  public:
    explicit PreviewCanvas(QWidget* parent = nullptr);

    // Replaces the whole picture with the four items for this block and envelope and
    // sets the requested size to cw + 20 by ch + 20 pixels.
    void draw(const Block& block, const Envelope& env);

    // The mouse handlers, in canvas pixels; public so they can be driven directly.
    void on_drag_start(int x, int y);
    void on_drag_move(int x, int y);
    void on_drag_end();

    // What is on the canvas now: nothing before the first draw.
    const Picture* picture() const { return pic_ ? &*pic_ : nullptr; }
    const Drag& drag() const { return drag_; }
    // The anchor of the address item with this tag, as moved by a drag.
    std::optional<QPointF> anchor(std::string_view tag) const;
    // The item a press at (x, y) would pick.
    ItemId item_at(double x, double y) const;

  signals:
    // A drag of an address ended: tag "from" or "to", and the new X and Y in inches as
    // two-decimal texts. The window writes them into the fields and gathers.
    void address_dropped(const QString& tag, const QString& x_text, const QString& y_text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The address item with this tag; null for any other tag and before the first draw.
    TextItem* item_by_tag(std::string_view tag);
    const TextItem* item_by_tag(std::string_view tag) const;

    std::optional<Picture> pic_;
    // Views into pic_'s texts and the fonts they are drawn in, remade with every draw.
    std::vector<std::string_view> from_lines_;
    std::vector<std::string_view> to_lines_;
    std::optional<FontLines> from_font_;
    std::optional<FontLines> to_font_;
    Drag drag_;
};

} // namespace posquill
