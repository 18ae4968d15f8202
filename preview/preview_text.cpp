// Measures and draws an address text in its preview font.
#include "preview_text.h"

#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace posquill {

namespace {

// Text is measured and drawn in pieces of this many UTF-16 units, so no single call
// sees a run whose width could overflow the font engine's fixed-point arithmetic
// (a piece stays below 2^20 pixels even at the largest drawn size).
constexpr qsizetype CHUNK = 256;

// Anchors within this range are drawn as they are; farther ones are cut to what shows.
constexpr double SAFE_COORD = 1e6;

constexpr std::size_t MAX_SHAPED = 1000;

qsizetype chunk_end(const QString& s, qsizetype start) {
    qsizetype end = std::min(start + CHUNK, s.size());
    // Never split a surrogate pair.
    if (end < s.size() && s.at(end - 1).isHighSurrogate())
        ++end;
    return end;
}

} // namespace

QFont preview_font(const TextItem& item) {
    QFont font;
    if (!item.family.empty())
        font.setFamilies({QString::fromStdString(item.family)});
    font.setPointSize(std::clamp(item.point_size, MIN_FONT_SIZE, MAX_DRAWN_FONT_SIZE));
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

FontLines::FontLines(const TextItem& item, const QPaintDevice* device)
    : font_(preview_font(item)), metrics_(font_, device), device_(device) {}

void FontLines::next_picture() {
    previous_ = std::move(current_);
    current_.clear();
}

const FontLines::Shaped* FontLines::shaped(std::string_view line, double x) const {
    if (!(x > -SAFE_COORD))
        return nullptr;
    auto it = current_.find(line);
    if (it == current_.end()) {
        // A long text dragged through the canvas shows many lines in turn; keep a bounded
        // number of them.
        if (current_.size() >= MAX_SHAPED)
            current_.clear();
        if (auto old = previous_.find(line); old != previous_.end()) {
            it = current_.emplace(std::string(line), std::move(old->second)).first;
            previous_.erase(old);
        } else {
            it = current_.emplace(std::string(line), std::nullopt).first;
            const QString text =
                QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
            if (text.size() <= CHUNK) {
                // The same shaping and glyph placement as QPainter::drawText at a point,
                // kept so that a paint does not shape the line again.
                QTextLayout layout(text, font_, const_cast<QPaintDevice*>(device_));
                layout.beginLayout();
                QTextLine tl = layout.createLine();
                layout.endLayout();
                // A line separator inside the text would start a second line; such a
                // line is drawn piecewise like a long one.
                if (tl.isValid() && tl.textStart() == 0 && tl.textLength() == text.size()) {
                    Shaped s;
                    s.runs = layout.glyphRuns();
                    const QPointF to_baseline(0, -(tl.y() + tl.ascent()));
                    for (QGlyphRun& run : s.runs) {
                        QList<QPointF> pos = run.positions();
                        const QList<quint32> glyphs = run.glyphIndexes();
                        const QRawFont raw = run.rawFont();
                        for (qsizetype g = 0; g < pos.size(); ++g) {
                            pos[g] += to_baseline;
                            if (g < glyphs.size())
                                s.ink |= raw.boundingRect(glyphs[g]).translated(pos[g]);
                        }
                        run.setPositions(pos);
                    }
                    it->second = std::move(s);
                }
            }
        }
    }
    return it->second ? &*it->second : nullptr;
}

double FontLines::width(const QString& text) const {
    double w = 0;
    for (qsizetype start = 0, end; start < text.size(); start = end) {
        end = chunk_end(text, start);
        w += metrics_.horizontalAdvance(text.mid(start, end - start));
    }
    return w;
}

double FontLines::visible_width(std::string_view line) const {
    QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return width(text);
}

std::optional<std::pair<std::size_t, std::size_t>>
FontLines::visible(const TextItem& item, std::size_t count, const QRectF& area) const {
    const double spacing = line_spacing();
    const double height = line_height();
    if (!std::isfinite(item.x) || !std::isfinite(item.y) || !(spacing > 0) || count == 0)
        return std::nullopt;
    // No line can be long enough to reach back from beyond -1e14 (2^31 characters
    // of the widest glyph at the largest size stay below it).
    if (!(item.x < area.right()) || item.x < -1e14)
        return std::nullopt;

    // Only the lines whose box meets the area, found by arithmetic so that a text of
    // thousands of lines costs no more than the few that show.
    const double n = static_cast<double>(count);
    const double lo = std::clamp(std::ceil((area.top() - height - item.y) / spacing), 0.0, n);
    const double hi = std::clamp(std::floor((area.bottom() - item.y) / spacing), -1.0, n - 1);
    if (!(lo <= hi))
        return std::nullopt;
    return std::pair{static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

void FontLines::draw(QPainter& painter, const TextItem& item,
                     const std::vector<std::string_view>& lines, const QRectF& area,
                     const QRectF& canvas) const {
    const auto range = visible(item, lines.size(), area);
    if (!range)
        return;
    const double spacing = line_spacing();
    const double height = line_height();
    painter.setFont(font_);
    painter.setPen(QColor(QLatin1StringView(item.colour.data(), item.colour.size())));
    const double ascent = metrics_.ascent();
    for (std::size_t i = range->first; i <= range->second; ++i) {
        const double top = item.y + static_cast<double>(i) * spacing;
        if (top + height <= area.top() || top >= area.bottom())
            continue;
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        const QPointF at(item.x, top + ascent);
        if (const Shaped* s = shaped(line, item.x)) {
            for (const QGlyphRun& run : s->runs)
                painter.drawGlyphRun(at, run);
        } else {
            draw_line(painter, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())),
                      at.x(), at.y(), canvas.left(), canvas.right());
        }
    }
}

QRectF FontLines::ink_box(const TextItem& item, const std::vector<std::string_view>& lines,
                          const QRectF& area) const {
    const auto range = visible(item, lines.size(), area);
    if (!range)
        return {};
    const double spacing = line_spacing();
    const double ascent = metrics_.ascent();
    // Antialiasing and the rounding of glyph positions reach a little past the glyph boxes.
    constexpr double SLACK = 2;
    QRectF box;
    for (std::size_t i = range->first; i <= range->second; ++i) {
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        const double top = item.y + static_cast<double>(i) * spacing;
        if (const Shaped* s = shaped(line, item.x)) {
            if (!s->ink.isEmpty())
                box |=
                    s->ink.translated(item.x, top + ascent).adjusted(-SLACK, -SLACK, SLACK, SLACK);
        } else {
            // Drawn piecewise: its whole row, with room for glyphs that overhang it.
            const double slack = line_height();
            box |= QRectF(area.left(), top - slack, area.width(), line_height() + 2 * slack);
        }
    }
    return box & area;
}

void FontLines::draw_line(QPainter& painter, const QString& line, double x, double baseline,
                          double left_edge, double right_edge) const {
    if (line.size() <= CHUNK && x > -SAFE_COORD) {
        painter.drawText(QPointF(x, baseline), line);
        return;
    }
    // A long line, or one far to the left: draw from the first piece that reaches into
    // the area up to the last piece that starts inside it.
    const double slack = metrics_.height(); // glyphs may overhang their advance a little
    qsizetype first = -1;
    qsizetype last = 0;
    double first_x = 0;
    double left = x;
    for (qsizetype start = 0, end; start < line.size(); start = end) {
        end = chunk_end(line, start);
        if (left >= right_edge)
            break;
        const double w = metrics_.horizontalAdvance(line.mid(start, end - start));
        if (first < 0 && left + w > left_edge - slack) {
            first = start;
            first_x = left;
        }
        left += w;
        last = end;
    }
    if (first >= 0)
        painter.drawText(QPointF(first_x, baseline), line.mid(first, last - first));
}

} // namespace posquill
