// Measures and draws an address text in its preview font.
#include "preview_text.h"
#include "qt_text.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace posquill {

namespace {

// Lines longer than this many UTF-16 units are measured and drawn in pieces of it, so no
// single call sees a run whose width could overflow the font engine's fixed-point
// arithmetic (a piece stays below 2^20 pixels even at the largest drawn size).
constexpr qsizetype CHUNK = 256;

constexpr std::size_t MAX_SHAPED = 1000;

// Antialiasing and the rounding of glyph positions reach a little past the glyph boxes.
constexpr double SLACK = 2;

// Prints of lines: a few places per line, small images only, and a bound on all of them
// together.
constexpr std::size_t MAX_PRINTS_PER_LINE = 4;
constexpr qsizetype MAX_PRINT_PIXELS = 256 * 1024;
constexpr std::size_t MAX_PRINT_BYTES = 16 * 1024 * 1024;
// Glyphs larger than this many pixels Qt fills as outlines, and not always with the same
// antialiasing from one paint to the next; such lines are painted every time.
constexpr double MAX_PRINT_FONT_PIXELS = 64;

qsizetype chunk_end(const QString& s, qsizetype start) {
    qsizetype end = std::min(start + CHUNK, s.size());
    // Never split a surrogate pair.
    if (end < s.size() && s.at(end - 1).isHighSurrogate())
        ++end;
    return end;
}

QString from_utf8(std::string_view line) {
    return qstr(line, /*drawn=*/true);
}

} // namespace

QColor preview_colour(std::string_view hex) {
    return QColor(QLatin1StringView(hex.data(), static_cast<qsizetype>(hex.size())));
}

QFont preview_font(const TextItem& item) {
    QFont font;
    if (!item.family.empty())
        font.setFamilies({QString::fromStdString(item.family)});
    font.setPointSize(item.point_size);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

bool Paper::untouched(const QRect& r) const {
    return !blank.isEmpty() && blank.contains(r) &&
           std::none_of(inked.begin(), inked.end(), [&](const QRect& i) { return i.intersects(r); });
}

FontLines::FontLines(const TextItem& item, const QPaintDevice* device)
    : font_(preview_font(item)), metrics_(font_, device), device_(device) {}

void FontLines::next_picture() {
    previous_ = std::move(current_);
    current_.clear();
    count_print_bytes();
}

void FontLines::count_print_bytes() const {
    print_bytes_ = 0;
    for (const auto* lines : {&current_, &previous_})
        for (const auto& [text, s] : *lines)
            if (s)
                for (const Print& p : s->prints)
                    print_bytes_ += static_cast<std::size_t>(p.image.sizeInBytes());
}

const FontLines::Shaped* FontLines::shaped(std::string_view line) const {
    auto it = current_.find(line);
    if (it != current_.end())
        return it->second ? &*it->second : nullptr;
    // A long text dragged through the canvas shows many lines in turn; keep a bounded
    // number of them.
    if (current_.size() >= MAX_SHAPED) {
        current_.clear();
        count_print_bytes();
    }
    if (auto old = previous_.find(line); old != previous_.end()) {
        it = current_.emplace(std::string(line), std::move(old->second)).first;
        previous_.erase(old);
        return it->second ? &*it->second : nullptr;
    }
    it = current_.emplace(std::string(line), std::nullopt).first;
    const QString text = from_utf8(line);
    if (text.size() > CHUNK)
        return nullptr;
    // The same shaping and glyph placement as QPainter::drawText at a point, kept so
    // that a paint does not shape the line again.
    QTextLayout layout(text, font_, const_cast<QPaintDevice*>(device_));
    layout.beginLayout();
    QTextLine tl = layout.createLine();
    layout.endLayout();
    // A line separator inside the text would start a second line; such a line is drawn
    // piecewise like a long one.
    if (!tl.isValid() || tl.textStart() != 0 || tl.textLength() != text.size())
        return nullptr;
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
    return &*it->second;
}

const FontLines::Print* FontLines::print(const Shaped& s, QPointF pen, const QRect& blank,
                                         QRgb fill, QRgb colour) const {
    for (const Print& p : s.prints)
        if (p.pen_at == pen && p.fill == fill && p.pen == colour)
            return p.image.isNull() ? nullptr : &p;
    // A margin beyond the slack, so that a line reaching past its box shows on the edge.
    const QRect frame = s.ink.translated(pen).toAlignedRect().adjusted(-SLACK - 1, -SLACK - 1,
                                                                        SLACK + 1, SLACK + 1);
    const qsizetype pixels = qsizetype(frame.width()) * frame.height();
    const bool small_glyphs = std::all_of(s.runs.begin(), s.runs.end(), [](const QGlyphRun& run) {
        return run.rawFont().pixelSize() < MAX_PRINT_FONT_PIXELS;
    });
    if (!blank.contains(frame) || !small_glyphs || pixels > MAX_PRINT_PIXELS ||
        print_bytes_ + 4 * std::size_t(pixels) > MAX_PRINT_BYTES)
        return nullptr;
    if (s.prints.size() >= MAX_PRINTS_PER_LINE) {
        print_bytes_ -= static_cast<std::size_t>(s.prints.front().image.sizeInBytes());
        s.prints.erase(s.prints.begin());
    }

    Print p{pen, fill, colour, {}, frame.topLeft(), {}};
    // Painted at the line's own place in canvas pixels: a shifted painter can put a glyph
    // on another sub-pixel place. Only the frame of the image is filled and read.
    auto paint = [&](QRgb background) {
        QImage canvas(frame.right() + 1, frame.bottom() + 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(frame, QColor::fromRgba(background));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QColor::fromRgba(colour));
        for (const QGlyphRun& run : s.runs)
            painter.drawGlyphRun(pen, run);
        painter.end();
        return canvas.copy(frame);
    };
    QImage image = paint(fill);
    // Over nothing, every pixel the glyphs cover shows, also where over the fill the
    // blend happens to give the fill back.
    const QImage bare = paint(0);
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* covered = reinterpret_cast<const QRgb*>(bare.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const bool touched = row[x] != fill || covered[x] != 0;
            if (row[x] == fill)
                row[x] = 0;
            if (touched) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    p.ink = QRect(QPoint(left, top), QPoint(right, bottom));
    const bool inside =
        left > 0 && top > 0 && right < image.width() - 1 && bottom < image.height() - 1;
    if (inside || right < 0) {
        p.image = std::move(image);
        print_bytes_ += static_cast<std::size_t>(p.image.sizeInBytes());
    }
    s.prints.push_back(std::move(p));
    return s.prints.back().image.isNull() ? nullptr : &s.prints.back();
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
    QString text = from_utf8(line);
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
                     const QRectF& canvas, Paper& paper) const {
    const auto range = visible(item, lines.size(), area);
    if (!range)
        return;
    const double spacing = line_spacing();
    const double height = line_height();
    const double ascent = metrics_.ascent();
    const QColor colour = preview_colour(item.colour);
    painter.setFont(font_);
    painter.setPen(colour);
    for (std::size_t i = range->first; i <= range->second; ++i) {
        const double top = item.y + static_cast<double>(i) * spacing;
        if (top + height <= area.top() || top >= area.bottom())
            continue;
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        const QPointF pen(item.x, top + ascent);
        const Shaped* s = shaped(line);
        if (!s) {
            draw_line(painter, from_utf8(line), pen.x(), pen.y(), canvas.left(), canvas.right());
            // Its whole row, with room for glyphs that overhang it.
            paper.inked.push_back(
                QRectF(area.left(), top - height, area.width(), 3 * height).toAlignedRect());
            continue;
        }
        const QRectF ink = s->ink.translated(pen).adjusted(-SLACK, -SLACK, SLACK, SLACK);
        if (!ink.intersects(area))
            continue;
        // A line is printed when it is painted a second time at the same place: the line
        // being typed, or the text being dragged, is painted directly.
        const bool again = s->last_pen == pen;
        s->last_pen = pen;
        const Print* p =
            paper.blank.isEmpty() || !again ? nullptr : print(*s, pen, paper.blank, paper.fill, colour.rgba());
        if (p) {
            const QRect box = p->ink.translated(p->at);
            if (box.isEmpty())
                continue; // the glyphs cover no pixel
            const bool copy = paper.untouched(box);
            paper.inked.push_back(box);
            if (copy) {
                painter.drawImage(p->at, p->image);
                continue;
            }
        } else {
            paper.inked.push_back(ink.toAlignedRect());
        }
        for (const QGlyphRun& run : s->runs)
            painter.drawGlyphRun(pen, run);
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
    if (const Shaped* s = shaped(line)) {
        const QRectF ink = s->ink.translated(item.x, top + metrics_.ascent())
                               .adjusted(-SLACK, -SLACK, SLACK, SLACK);
        return ink.intersects(area) ? ink & area : QRectF();
    }
    // Drawn piecewise: its whole row, with room for glyphs that overhang it.
    const double height = line_height();
    return QRectF(area.left(), top - height, area.width(), 3 * height) & area;
}

void FontLines::draw_line(QPainter& painter, const QString& line, double x, double baseline,
                          double left_edge, double right_edge) const {
    // Draw from the first piece that reaches into the area up to the last piece that
    // starts inside it, so no call sees a far-away coordinate or a huge run.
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
