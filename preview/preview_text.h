// An address text's font as the preview draws it: metrics for picking, and drawing only
// the lines and characters that can show on the canvas.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QRect>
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

// A colour of the picture, given as "#rrggbb".
QColor preview_colour(std::string_view hex);

// The preview font for a text item: family as given, size in points, normal and upright.
QFont preview_font(const TextItem& item);

// The part of the canvas that one paint has so far filled with the envelope's plain fill
// and nothing else. A line that falls wholly inside it may be copied from an image of it
// painted once over that fill: the pixels come out the same as painting it there.
struct Paper {
    QRect blank; // empty: no line is copied
    QRgb fill = 0;
    std::vector<QRect> inked; // parts of `blank` painted over since it was filled

    bool untouched(const QRect& r) const;
};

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
    // anchor. A line is drawn the same whatever part of the canvas `area` is. What it
    // draws over `paper` is marked there.
    void draw(QPainter& painter, const TextItem& item, const std::vector<std::string_view>& lines,
              const QRectF& area, const QRectF& canvas, Paper& paper) const;
    // Where drawing `item` within `area` can change pixels; empty when nothing shows.
    QRectF ink_box(const TextItem& item, const std::vector<std::string_view>& lines,
                   const QRectF& area) const;
    // The same for line `index` of `item` alone, holding `line`.
    QRectF line_box(const TextItem& item, std::size_t index, std::string_view line,
                    const QRectF& area) const;

  private:
    // A line painted over a plain fill at one place: the changed pixels opaque, the
    // others transparent, so that drawing it over that fill changes what painting the
    // line there would change.
    struct Print {
        QPointF pen_at; // the pen position it was painted at, in canvas pixels
        QRgb fill = 0, pen = 0;
        QImage image; // null: the line reaches past its margin, it is painted instead
        QPoint at;    // the image's top-left corner on the canvas
        QRect ink;    // the pixels the glyphs cover, in the image
    };
    // A line shaped once: its glyphs placed for a baseline at y = 0, their box, where it
    // was last painted, and the prints made of it.
    struct Shaped {
        QList<QGlyphRun> runs;
        QRectF ink;
        mutable std::optional<QPointF> last_pen;
        mutable std::vector<Print> prints;
    };

    // The indices of the lines whose box meets `area`, first and last.
    std::optional<std::pair<std::size_t, std::size_t>>
    visible(const TextItem& item, std::size_t count, const QRectF& area) const;
    // The shaped line, or null where it is drawn piecewise (long, or holding a line
    // separator).
    const Shaped* shaped(std::string_view line) const;
    // The line's print for a pen position within `blank`; null where it is painted instead.
    const Print* print(const Shaped& s, QPointF pen, const QRect& blank, QRgb fill,
                       QRgb colour) const;
    void draw_line(QPainter& painter, const QString& line, double x, double baseline,
                   double left_edge, double right_edge) const;
    double width(const QString& text) const;
    void count_print_bytes() const;

    QFont font_;
    QFontMetricsF metrics_;
    const QPaintDevice* device_;
    mutable std::map<std::string, std::optional<Shaped>, std::less<>> current_;
    mutable std::map<std::string, std::optional<Shaped>, std::less<>> previous_;
    mutable std::size_t print_bytes_ = 0;
};

} // namespace posquill
