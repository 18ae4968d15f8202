// Shapes an address's lines once at a large size and draws them scaled to the em.
#include "preview_text.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

#include "font_faces.h"
#include "utf8.h"

namespace posquill {

namespace {

// Lines longer than this many UTF-16 units are measured and drawn in pieces of it, so no
// single call sees a run whose width could overflow the font engine's fixed-point
// arithmetic (a piece stays far below 2^25 pixels even at the shaping size).
constexpr qsizetype CHUNK = 256;

constexpr std::size_t MAX_SHAPED = 1000;
// Pieces of long lines kept by their text: a million UTF-16 units' worth.
constexpr qsizetype MAX_PIECES = 4096;

// Antialiasing reaches a little past the glyph boxes.
constexpr double SLACK = 2;

// Where a line's glyphs can reach, in ems above its top and below it: accents over
// capitals and deep descenders stay well inside.
constexpr double BAND_ABOVE = 1.0;
constexpr double BAND_BELOW = 2.5;

qsizetype chunk_end(const QString& s, qsizetype start) {
    qsizetype end = std::min(start + CHUNK, s.size());
    // Never split a surrogate pair.
    if (end < s.size() && s.at(end - 1).isHighSurrogate() && s.at(end).isLowSurrogate())
        ++end;
    return end;
}

// A lone surrogate is drawn as one U+FFFD, as the print job draws it.
QString from_utf8(std::string_view line) {
    QString out;
    split_at_surrogate_forms(
        line,
        [&](std::size_t start, std::size_t length) {
            out += QString::fromUtf8(line.data() + start, static_cast<qsizetype>(length));
        },
        [&](char16_t) { out += QChar(0xFFFD); });
    return out;
}

// Of a character cluster longer than a piece (a letter carrying hundreds of marks), the
// first piece's worth is drawn, as the address box shows it on the cluster's first line;
// the rest would only pile up on the same place, and costs shaping without end. Only
// stretches without an ASCII character can hold such a cluster, so an ordinary line costs
// one pass.
QString without_long_cluster_tails(const QString& text) {
    const qsizetype n = text.size();
    QString out;
    qsizetype copied = 0; // of `text`, into `out`
    for (qsizetype i = 0; i < n;) {
        if (text[i].unicode() < 0x80) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && text[end].unicode() >= 0x80)
            ++end;
        if (end - i > CHUNK) {
            // An ASCII character may start the cluster.
            const qsizetype start = i > 0 ? i - 1 : i;
            QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.constData() + start,
                                         end - start);
            qsizetype from = 0;
            for (qsizetype to = clusters.toNextBoundary(); to > 0; to = clusters.toNextBoundary()) {
                if (to - from > CHUNK) {
                    qsizetype cut = start + from + CHUNK;
                    if (text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate())
                        ++cut;
                    out.append(QStringView(text).mid(copied, cut - copied));
                    copied = start + to;
                }
                from = to;
            }
        }
        i = end;
    }
    if (copied == 0)
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

} // namespace

QColor preview_colour(std::string_view hex) {
    return QColor(QLatin1StringView(hex.data(), static_cast<qsizetype>(hex.size())));
}

QString drawn_family(std::string_view family) {
    const QString name = QString::fromUtf8(family.data(), static_cast<qsizetype>(family.size()));
#ifdef _WIN32
    // Windows has every name the font box offers, and the print job draws it by name.
    return name;
#else
    const FontFaces* faces = find_font_faces(family);
    if (!faces)
        return name;
    // A name the system lacks would go to fontconfig's stand-in, which for most of these is
    // a face of another kind; the installed families are listed once for each name.
    static std::array<QString, FONT_FACES.size()> chosen;
    QString& drawn = chosen[static_cast<std::size_t>(faces - FONT_FACES.data())];
    if (drawn.isEmpty()) {
        const QStringList installed = QFontDatabase::families();
        drawn = name;
        if (!installed.contains(name, Qt::CaseInsensitive)) {
            for (std::string_view stand_in : faces->stand_ins) {
                const QString candidate =
                    QString::fromUtf8(stand_in.data(), static_cast<qsizetype>(stand_in.size()));
                if (installed.contains(candidate, Qt::CaseInsensitive)) {
                    drawn = candidate;
                    break;
                }
            }
        }
    }
    return drawn;
#endif
}

QFont shaping_font(std::string_view family) {
    QFont font;
    if (!family.empty())
        font.setFamilies({drawn_family(family)});
#ifndef _WIN32
    // Where neither the name nor a stand-in is installed, the system's choice is of its kind.
    if (const FontFaces* faces = find_font_faces(family))
        font.setStyleHint(faces->kind == FontKind::serif   ? QFont::Serif
                          : faces->kind == FontKind::fixed ? QFont::TypeWriter
                                                           : QFont::SansSerif);
#endif
    font.setPixelSize(SHAPING_PIXELS);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

FontLines::FontLines(const TextItem& item)
    : family_(item.family), em_(item.em), scale_(item.em / SHAPING_PIXELS),
      font_(shaping_font(item.family)), ascent_(QFontMetricsF(font_).ascent() * scale_) {}

void FontLines::next_picture() {
    previous_ = std::move(current_);
    current_.clear();
}

FontLines::Shaped FontLines::shape(const QString& line) const {
    // A line or paragraph separator would start a second layout line; the print draws
    // it as a character of the line, so it is shaped as one.
    QString text = line;
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    text.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    QTextLayout layout(text, font_);
    // The glyphs the layout shapes are kept for glyphRuns(), which would shape them again.
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    layout.endLayout();
    Shaped s;
    if (!tl.isValid())
        return s;
    s.runs = tl.glyphRuns();
    const double baseline = tl.y() + tl.ascent();
    // The band at the shaping size, from the baseline: marks stacked by the thousand on
    // one letter would otherwise reach far out of it, and be drawn or not depending on
    // which rows are painted.
    const double slack = SLACK / scale_;
    const double band_top = -(ascent_ + BAND_ABOVE * em_) / scale_;
    const double band_bottom = (BAND_BELOW * em_ - ascent_) / scale_;
    QRectF ink;
    for (QGlyphRun& run : s.runs) {
        Engine& engine = engine_of(run.rawFont());
        QList<QPointF> pos = run.positions();
        QList<quint32> glyphs = run.glyphIndexes();
        qsizetype kept = 0;
        for (qsizetype g = 0; g < pos.size(); ++g) {
            pos[g].ry() -= baseline;
            if (g < glyphs.size()) {
                const QRectF box = engine.bounds(glyphs[g]).translated(pos[g]);
                if (!box.isEmpty() && box.top() - slack > band_bottom)
                    continue;
                if (!box.isEmpty() && box.bottom() + slack < band_top)
                    continue;
                if (!box.isEmpty() &&
                    (box.top() - slack < band_top || box.bottom() + slack > band_bottom))
                    s.clipped = true;
                ink |= box;
                glyphs[kept] = glyphs[g];
            }
            pos[kept++] = pos[g] * scale_;
        }
        if (kept < pos.size()) {
            pos.resize(kept);
            pos.squeeze();
            glyphs.resize(std::min(glyphs.size(), kept));
            glyphs.squeeze();
            run.setGlyphIndexes(glyphs);
        }
        // Glyphs drawn at the em itself, not a shaping-size glyph scaled down, so they
        // are rasterised sharp at the size they show.
        run.setRawFont(engine.at_em);
        run.setPositions(pos);
    }
    if (s.clipped)
        ink &= QRectF(ink.left(), band_top, ink.width(), band_bottom - band_top);
    s.ink = QRectF(ink.topLeft() * scale_, ink.size() * scale_);
    return s;
}

QRectF FontLines::Engine::bounds(quint32 glyph) {
    // Asking the font engine loads the glyph's outline at the shaping size each time.
    auto [it, added] = glyph_bounds.try_emplace(glyph);
    if (added)
        it->second = shaping.boundingRect(glyph);
    return it->second;
}

FontLines::Engine& FontLines::engine_of(const QRawFont& shaping) const {
    // One font at the em per font engine, so that all lines share its glyph cache.
    for (Engine& engine : engines_)
        if (engine.shaping == shaping)
            return engine;
    QRawFont scaled = shaping;
    scaled.setPixelSize(shaping.pixelSize() * scale_);
    return engines_.emplace_back(Engine{shaping, scaled, {}});
}

FontLines::Line& FontLines::shaped(std::string_view line) const {
    auto it = current_.find(line);
    if (it != current_.end())
        return it->second;
    // A long text dragged through the canvas shows many lines in turn; keep a bounded
    // number of them.
    if (current_.size() >= MAX_SHAPED)
        current_.clear();
    if (auto old = previous_.find(line); old != previous_.end()) {
        it = current_.emplace(std::string(line), std::move(old->second)).first;
        previous_.erase(old);
        return it->second;
    }
    it = current_.emplace(std::string(line), Line{}).first;
    Line& l = it->second;
    QString text = from_utf8(line);
    if (text.size() > CHUNK) {
        l.long_ = true;
        l.text = without_long_cluster_tails(text);
    } else {
        l.whole = shape(text);
    }
    return l;
}

double FontLines::width(const QString& text) const {
    if (text.size() <= CHUNK)
        return QFontMetricsF(font_).horizontalAdvance(text) * scale_;
    // A long line is measured by the pieces it is drawn in, each known piece measured once:
    // a press on the preview measures the lines near it.
    double w = 0;
    for (qsizetype start = 0, end; start < text.size(); start = end) {
        end = chunk_end(text, start);
        w += piece_shape(text.mid(start, end - start)).advance;
    }
    return w * scale_;
}

double FontLines::visible_width(std::string_view line) const {
    QString text = without_long_cluster_tails(from_utf8(line));
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return width(text);
}

std::optional<std::pair<std::size_t, std::size_t>>
FontLines::visible(const TextItem& item, std::size_t count, const QRectF& area) const {
    const double spacing = line_spacing();
    if (!std::isfinite(item.x) || !std::isfinite(item.y) || !(spacing > 0) || count == 0)
        return std::nullopt;
    // No line can be long enough to reach back from beyond -1e14 (2^31 characters
    // of the widest glyph at the largest size stay below it).
    if (!(item.x < area.right()) || item.x < -1e14)
        return std::nullopt;

    // Only the lines whose band meets the area, found by arithmetic so that a text of
    // thousands of lines costs no more than the few that show.
    const double n = static_cast<double>(count);
    const double lo =
        std::clamp(std::ceil((area.top() - BAND_BELOW * em_ - item.y) / spacing), 0.0, n);
    const double hi =
        std::clamp(std::floor((area.bottom() + BAND_ABOVE * em_ - item.y) / spacing), -1.0, n - 1);
    if (!(lo <= hi))
        return std::nullopt;
    return std::pair{static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

QRectF FontLines::band(double top, const QRectF& area) const {
    const double above = std::floor(top - BAND_ABOVE * em_);
    const double below = std::ceil(top + BAND_BELOW * em_);
    return QRectF(area.left(), above, area.width(), below - above);
}

void FontLines::draw_shaped(QPainter& painter, const Shaped& s, QPointF pen,
                            const QRectF& area) const {
    if (!s.ink.translated(pen).adjusted(-SLACK, -SLACK, SLACK, SLACK).intersects(area))
        return;
    for (const QGlyphRun& run : s.runs)
        painter.drawGlyphRun(pen, run);
}

void FontLines::draw(QPainter& painter, const TextItem& item,
                     const std::vector<std::string_view>& lines, const QRectF& area,
                     const QRectF& canvas) const {
    const auto range = visible(item, lines.size(), area);
    if (!range)
        return;
    painter.setPen(preview_colour(item.colour));
    for (std::size_t i = range->first; i <= range->second; ++i) {
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        const double top = item.y + static_cast<double>(i) * line_spacing();
        const QPointF pen(item.x, top + ascent_);
        Line& l = shaped(line);
        if (l.long_) {
            draw_long(painter, l, pen, band(top, area), area, canvas);
        } else if (l.whole.clipped) {
            painter.save();
            painter.setClipRect(band(top, area), Qt::IntersectClip);
            draw_shaped(painter, l.whole, pen, area);
            painter.restore();
        } else {
            draw_shaped(painter, l.whole, pen, area);
        }
    }
}

QRectF FontLines::ink_box(const TextItem& item, const std::vector<std::string_view>& lines,
                          const QRectF& area) const {
    const auto range = visible(item, lines.size(), area);
    if (!range)
        return {};
    QRectF box;
    for (std::size_t i = range->first; i <= range->second; ++i)
        box |= line_box(item, i, lines[i], area);
    return box;
}

QRectF FontLines::line_box(const TextItem& item, std::size_t index, std::string_view line,
                           const QRectF& area) const {
    if (line.empty())
        return {};
    // Among the lines up to this one, it is the last to meet the area, or none does.
    if (const auto range = visible(item, index + 1, area); !range || range->second != index)
        return {};
    const double top = item.y + static_cast<double>(index) * line_spacing();
    if (const Line& l = shaped(line); !l.long_) {
        const QRectF ink =
            l.whole.ink.translated(item.x, top + ascent_).adjusted(-SLACK, -SLACK, SLACK, SLACK);
        return ink.intersects(area) ? ink & area : QRectF();
    }
    // Drawn piecewise: its whole band.
    return QRectF(area.left(), top - BAND_ABOVE * em_, area.width(),
                  (BAND_ABOVE + BAND_BELOW) * em_) &
           area;
}

FontLines::PieceShape& FontLines::piece_shape(const QString& piece) const {
    if (auto it = pieces_.find(piece); it != pieces_.end())
        return *it;
    if (pieces_.size() >= MAX_PIECES)
        pieces_.clear();
    return *pieces_.insert(piece, {QFontMetricsF(font_).horizontalAdvance(piece), std::nullopt});
}

void FontLines::draw_long(QPainter& painter, Line& line, QPointF pen, const QRectF& band,
                          const QRectF& area, const QRectF& canvas) const {
    // Only the pieces from the first that reaches into the canvas to the last that starts
    // inside it, so no call sees a far-away coordinate or a huge run. Each is measured and
    // shaped once, when a picture first reaches it.
    const double slack = BAND_BELOW * em_;             // glyphs may overhang their advance a little
    std::vector<std::pair<double, std::size_t>> shown; // the pen's x, the piece
    bool clipped = false;
    double left = pen.x();
    for (std::size_t p = 0; left < canvas.right(); ++p) {
        if (p == line.pieces.size()) {
            const qsizetype start = line.pieces.empty() ? 0 : line.pieces.back().end;
            if (start >= line.text.size())
                break;
            const qsizetype end = chunk_end(line.text, start);
            const double w = piece_shape(line.text.mid(start, end - start)).advance * scale_;
            line.pieces.push_back({start, end, w, std::nullopt});
        }
        Piece& piece = line.pieces[p];
        if (left + piece.width > canvas.left() - slack) {
            if (!piece.shaped) {
                PieceShape& known =
                    piece_shape(line.text.mid(piece.start, piece.end - piece.start));
                if (!known.shaped)
                    known.shaped = shape(line.text.mid(piece.start, piece.end - piece.start));
                piece.shaped = known.shaped;
            }
            shown.emplace_back(left, p);
            clipped = clipped || piece.shaped->clipped;
        }
        left += piece.width;
    }
    if (clipped) {
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
    }
    for (const auto& [x, p] : shown)
        draw_shaped(painter, *line.pieces[p].shaped, QPointF(x, pen.y()), area);
    if (clipped)
        painter.restore();
}

} // namespace posquill
