// What the canvas tests look at inside the canvas: its picture, its drag record and the
// item a press would pick. Only tests include this.
#pragma once

#include <QPointF>

#include "preview_canvas.h"

namespace posquill {

class PreviewCanvasPeer {
  public:
    explicit PreviewCanvasPeer(const PreviewCanvas& canvas) : canvas_(canvas) {}

    // Nothing before the first draw.
    const Picture* picture() const { return canvas_.pic_ ? &*canvas_.pic_ : nullptr; }
    const Drag& drag() const { return canvas_.drag_; }
    // The address's anchor, as moved by a drag.
    QPointF anchor(FieldSide side) const {
        const TextItem& item = side == FieldSide::from ? canvas_.pic_->from : canvas_.pic_->to;
        return {item.x, item.y};
    }
    // In picture pixels.
    ItemId item_at(double x, double y) const { return canvas_.item_at(x, y); }
    double zoom() const { return canvas_.zoom(); }

  private:
    const PreviewCanvas& canvas_;
};

} // namespace posquill
