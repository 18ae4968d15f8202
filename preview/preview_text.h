// An address text's font as the preview draws it: metrics for picking, and drawing only
// the lines and characters that can show on the canvas.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "preview_geometry.h"
#include "preview_pick.h"

class QPainter;
class QPaintDevice;

namespace posquill {

// The preview font for a text item: family as given, size in points, normal and upright.
QFont preview_font(const TextItem& item);

class FontLines : public LineMeasure {
  public:
    FontLines(const TextItem& item, const QPaintDevice* device);

    const QFont& font() const { return font_; }
    // Whether `item` is drawn in this font, so its shaped lines can be kept.
    bool draws(const TextItem& item) const { return preview_font(item) == font_; }
    // A redraw: lines shaped for the picture before last are dropped, those of the last
    // picture are kept for the new one where its lines are the same.
    void next_picture();

    double line_spacing() const override { return metrics_.lineSpacing(); }
    double line_height() const { return metrics_.height(); }
    double visible_width(std::string_view line) const override;

    // Draws the lines of `item` that meet `area` (canvas pixels, within `canvas`), each
    // left-aligned at the anchor's x, one line spacing apart, with its top-left at the
    // anchor. A line is drawn the same whatever part of the canvas `area` is.
    void draw(QPainter& painter, const TextItem& item, const std::vector<std::string_view>& lines,
              const QRectF& area, const QRectF& canvas) const;
    // Where drawing `item` within `area` can change pixels; empty when nothing shows.
    QRectF ink_box(const TextItem& item, const std::vector<std::string_view>& lines,
                   const QRectF& area) const;

  private:
    // A line shaped once: its glyphs placed for a baseline at y = 0, and their box.
    struct Shaped {
        QList<QGlyphRun> runs;
        QRectF ink;
    };

    // The indices of the lines whose box meets `area`, first and last.
    std::optional<std::pair<std::size_t, std::size_t>>
    visible(const TextItem& item, std::size_t count, const QRectF& area) const;
    // The shaped line, or null where it is drawn piecewise (long, or far to the left).
    const Shaped* shaped(std::string_view line, double x) const;
    void draw_line(QPainter& painter, const QString& line, double x, double baseline,
                   double left_edge, double right_edge) const;
    double width(const QString& text) const;

    QFont font_;
    QFontMetricsF metrics_;
    const QPaintDevice* device_;
    mutable std::map<std::string, std::optional<Shaped>, std::less<>> current_;
    mutable std::map<std::string, std::optional<Shaped>, std::less<>> previous_;
};

} // namespace posquill
