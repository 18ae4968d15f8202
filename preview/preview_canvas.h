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

    // The picture's full size: 90 pixels to the inch.
    QSize sizeHint() const override;

    // What is on the canvas now: nothing before the first draw.
    const Picture* picture() const { return pic_ ? &*pic_ : nullptr; }
    const Drag& drag() const { return drag_; }
    // The anchor of the address item with this tag, as moved by a drag.
    std::optional<QPointF> anchor(std::string_view tag) const;
    // The item a press at (x, y), in picture pixels, would pick.
    ItemId item_at(double x, double y) const;
    // Canvas pixels per picture pixel: 1 at full size, less where the canvas is smaller
    // than the picture, which is then scaled down to show whole.
    double zoom() const;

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
    // Smallest canvas the window may shrink it to.
    static constexpr QSize MIN_SIZE{240, 120};
    // The canvas in picture pixels, and a picture rectangle as the canvas pixels it touches.
    QRectF picture_area() const;
    QRect to_widget(const QRectF& r) const;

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
