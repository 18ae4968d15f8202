// An address text's font as the preview draws it: metrics for picking, and drawing only
// the lines and characters that can show on the canvas.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

#include <string_view>
#include <vector>

#include "preview_geometry.h"
#include "preview_pick.h"

class QPainter;
class QPaintDevice;
class QRectF;

namespace posquill {

// The preview font for a text item: family as given, size in points, normal and upright.
QFont preview_font(const TextItem& item);

class FontLines : public LineMeasure {
  public:
    FontLines(const TextItem& item, const QPaintDevice* device);

    const QFont& font() const { return font_; }
    double line_spacing() const override { return metrics_.lineSpacing(); }
    double line_height() const { return metrics_.height(); }
    double visible_width(std::string_view line) const override;

    // Draws the lines of `item` that meet `area` (canvas pixels), each left-aligned at the
    // anchor's x, one line spacing apart, with its top-left at the anchor.
    void draw(QPainter& painter, const TextItem& item, const std::vector<std::string_view>& lines,
              const QRectF& area) const;

  private:
    void draw_line(QPainter& painter, const QString& line, double x, double baseline,
                   double left_edge, double right_edge) const;
    double width(const QString& text) const;

    QFont font_;
    QFontMetricsF metrics_;
};

} // namespace posquill
