// Measures and draws an address text in its preview font.
#include "preview_text.h"

#include <QPainter>
#include <QRectF>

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
    : font_(preview_font(item)), metrics_(font_, device) {}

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

void FontLines::draw(QPainter& painter, const TextItem& item,
                     const std::vector<std::string_view>& lines, const QRectF& area) const {
    const double spacing = line_spacing();
    const double height = line_height();
    if (!std::isfinite(item.x) || !std::isfinite(item.y) || !(spacing > 0) || lines.empty())
        return;
    // No line can be long enough to reach back from beyond -1e14 (2^31 characters
    // of the widest glyph at the largest size stay below it).
    if (!(item.x < area.right()) || item.x < -1e14)
        return;

    // Only the lines whose box meets the area, found by arithmetic so that a text of
    // thousands of lines costs no more than the few that show.
    const double n = static_cast<double>(lines.size());
    const double lo = std::clamp(std::ceil((area.top() - height - item.y) / spacing), 0.0, n);
    const double hi = std::clamp(std::floor((area.bottom() - item.y) / spacing), -1.0, n - 1);
    if (!(lo <= hi))
        return;

    painter.setFont(font_);
    painter.setPen(QColor(QLatin1StringView(item.colour.data(), item.colour.size())));
    const double ascent = metrics_.ascent();
    for (auto i = static_cast<std::size_t>(lo); i <= static_cast<std::size_t>(hi); ++i) {
        const double top = item.y + static_cast<double>(i) * spacing;
        if (top + height <= area.top() || top >= area.bottom())
            continue;
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        draw_line(painter, QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())),
                  item.x, top + ascent, area.left(), area.right());
    }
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
