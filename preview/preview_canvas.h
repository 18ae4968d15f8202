// The preview canvas widget: draws the envelope with both addresses and lets the user
// drag an address. The picture's geometry itself is computed elsewhere, without Qt.
#pragma once

#include <QPointF>
#include <QRegion>
#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

#include "block.h"
#include "field_side.h"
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

    // The picture's full size: 90 pixels to the inch.
    QSize sizeHint() const override;

  signals:
    // A drag of an address ended: which address, and its new X and Y in inches as
    // two-decimal texts. The window writes them into the fields and gathers.
    void address_dropped(posquill::FieldSide side, const QString& x_text, const QString& y_text);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // The tests look at the picture, the drag record and the picking through this peer.
    friend class PreviewCanvasPeer;

    // An address as shown: its lines, viewing the picture's text, and the font they are
    // shaped in.
    struct Shown {
        std::vector<std::string_view> lines;
        std::optional<FontLines> font;
    };
    struct Edit;

    // Smallest canvas the window may shrink it to.
    static constexpr QSize MIN_SIZE{240, 120};

    // The steps of a redraw.
    std::optional<QRegion> changed_lines_before(Edit (&edits)[2]);
    void take_lines(Edit& edit);
    void keep_or_make_fonts();
    void ask_for_picture_size();
    void repaint_after_draw(bool frame_kept, std::optional<QRegion> region, const Edit (&edits)[2]);

    // The drag, in canvas pixels.
    void press(int x, int y);
    void move_to(int x, int y);
    void release();

    // Canvas pixels per picture pixel: 1 at full size, less where the canvas is smaller
    // than the picture, which is then scaled down to show whole.
    double zoom() const;
    // The canvas in picture pixels, and a picture rectangle as the canvas pixels it touches.
    QRectF picture_area() const;
    QRect to_widget(const QRectF& r) const;
    // The item a press at (x, y), in picture pixels, would pick.
    ItemId item_at(double x, double y) const;

    // The address item of this side and how it is shown; null for none and before the
    // first draw.
    TextItem* item(FieldSide side);
    Shown& shown(FieldSide side) { return side == FieldSide::from ? from_ : to_; }
    const Shown& shown(FieldSide side) const { return side == FieldSide::from ? from_ : to_; }

    std::optional<Picture> pic_;
    Shown from_;
    Shown to_;
    Drag drag_;
};

} // namespace posquill
