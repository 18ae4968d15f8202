// An address text as the preview draws it: at its em, with the font's own design advances,
// so that each line is as wide and as high, relative to the envelope, as it prints.
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "preview_geometry.h"
#include "preview_pick.h"

class QPainter;

namespace posquill {

// A colour of the picture, given as "#rrggbb".
QColor preview_colour(std::string_view hex);

// The family a font name is drawn in: the name, or where the system lacks it, its first
// installed stand-in (font_faces.h). Windows draws every name as it is.
QString drawn_family(std::string_view family);

// The font a family's lines are shaped in: a large pixel size, where advances are the
// design advances in whole units, without hinting or kerning (the print's TextOut kerns
// nothing). The size is in pixels, so the screen's resolution plays no part.
QFont shaping_font(std::string_view family);
inline constexpr int SHAPING_PIXELS = 2048;

class FontLines : public LineMeasure {
  public:
    explicit FontLines(const TextItem& item);

    // Whether `item` is drawn in this font, so its shaped lines can be kept.
    bool draws(const TextItem& item) const { return item.family == family_ && item.em == em_; }
    // A redraw: lines shaped for the picture before last are dropped, those of the last
    // picture are kept for the new one where its lines are the same.
    void next_picture();

    double em() const { return em_; }
    // From a line's top (the top of its character cell, as the print places it) to its
    // baseline.
    double ascent() const { return ascent_; }
    double line_spacing() const override { return LINE_STEP * em_; }
    double visible_width(std::string_view line) const override;

    // Draws the lines of `item` that meet `area` (canvas pixels, within `canvas`), each
    // left-aligned at the anchor's x, one line step apart, the first with its top at the
    // anchor. A line is drawn the same whatever part of the canvas `area` is.
    void draw(QPainter& painter, const TextItem& item, const std::vector<std::string_view>& lines,
              const QRectF& area, const QRectF& canvas) const;
    // Where drawing `item` within `area` can change pixels; empty when nothing shows.
    QRectF ink_box(const TextItem& item, const std::vector<std::string_view>& lines,
                   const QRectF& area) const;
    // The same for line `index` of `item` alone, holding `line`.
    QRectF line_box(const TextItem& item, std::size_t index, std::string_view line,
                    const QRectF& area) const;

  private:
    // A line shaped once: its glyphs at the em, placed for a pen at (0, 0) on the
    // baseline, and the box they cover. Glyphs wholly outside the line's band are left
    // out; `clipped` when some that are kept reach past it, so they are drawn cut at it.
    struct Shaped {
        QList<QGlyphRun> runs;
        QRectF ink;
        bool clipped = false;
    };
    // A long line, measured in pieces as far as a picture has needed them: each piece's
    // place in the text, its width and, once drawn, its glyphs.
    struct Piece {
        qsizetype start, end;
        double width;
        std::optional<Shaped> shaped;
    };
    // A piece's text measured and, once drawn, shaped: a run of marks on one letter is
    // cut into pieces that are mostly the same text, shaped once for all of them.
    struct PieceShape {
        double advance; // at the shaping size
        std::optional<Shaped> shaped;
    };
    struct Line {
        Shaped whole;
        bool long_ = false;
        QString text;
        std::vector<Piece> pieces;
    };

    // The indices of the lines whose band meets `area`, first and last.
    std::optional<std::pair<std::size_t, std::size_t>>
    visible(const TextItem& item, std::size_t count, const QRectF& area) const;
    // The line, shaped whole, or in pieces where it is long.
    Line& shaped(std::string_view line) const;
    Shaped shape(const QString& text) const;
    // Across `area`, the band of a line whose top is at `top`: where its glyphs are drawn,
    // widened to whole pixels.
    QRectF band(double top, const QRectF& area) const;
    void draw_shaped(QPainter& painter, const Shaped& s, QPointF pen, const QRectF& area) const;
    // A font engine the shaping used (the family's or a fallback's): the same font at the
    // em, and the ink boxes of its glyphs at the shaping size as far as asked for.
    struct Engine {
        QRawFont shaping;
        QRawFont at_em;
        std::unordered_map<quint32, QRectF> glyph_bounds;
        QRectF bounds(quint32 glyph);
    };
    Engine& engine_of(const QRawFont& shaping) const;
    PieceShape& piece_shape(const QString& piece) const;
    void draw_long(QPainter& painter, Line& line, QPointF pen, const QRectF& band,
                   const QRectF& area, const QRectF& canvas) const;
    // Width at the em, by pieces, so no call sees a run too wide for the font engine.
    double width(const QString& text) const;

    std::string family_;
    double em_;
    double scale_; // em / SHAPING_PIXELS
    QFont font_;   // at SHAPING_PIXELS
    double ascent_;
    mutable std::vector<Engine> engines_;
    mutable QHash<QString, PieceShape> pieces_;
    mutable std::map<std::string, Line, std::less<>> current_;
    mutable std::map<std::string, Line, std::less<>> previous_;
};

} // namespace posquill
