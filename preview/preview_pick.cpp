// The nearest-item rule: distances to rectangles and to the boxes of a text's lines.
#include "preview_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace posquill {

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// Distance from v to the interval [lo, hi] along one axis.
double gap(double v, double lo, double hi) {
    return std::max({lo - v, 0.0, v - hi});
}

} // namespace

FieldSide item_side(ItemId id) {
    switch (id) {
    case ItemId::from:
        return FieldSide::from;
    case ItemId::to:
        return FieldSide::to;
    default:
        return FieldSide::none;
    }
}

double rect_distance(const RectItem& r, double px, double py) {
    if (!std::isfinite(px) || !std::isfinite(py))
        return INF;
    // The outline is centred on the edge, half of it on either side.
    const double half = r.outline_width / 2.0;
    const double outside = std::hypot(gap(px, r.x0, r.x1), gap(py, r.y0, r.y1));
    if (!r.fill.empty())
        return std::max(0.0, outside - half);
    // Unfilled: only the outline band counts, so from inside measure to the nearest edge.
    const double to_edge =
        outside > 0 ? outside : std::min({px - r.x0, r.x1 - px, py - r.y0, r.y1 - py});
    return std::max(0.0, to_edge - half);
}

double text_distance(const TextItem& t, const std::vector<std::string_view>& lines,
                     const LineMeasure& m, double px, double py, double limit) {
    const double spacing = m.line_spacing();
    if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(px) || !std::isfinite(py) ||
        !(spacing > 0) || !std::isfinite(spacing) || lines.empty())
        return INF;

    const auto n = static_cast<double>(lines.size());
    // The line whose top is the last one at or above the point; only lines near it
    // vertically can beat the limit, so the walk stops as soon as they fall behind it.
    const double first = std::clamp(std::floor((py - t.y) / spacing), 0.0, n - 1);
    const auto start = static_cast<std::size_t>(first);

    double best = INF;
    auto visit = [&](std::size_t i) {
        const double top = t.y + static_cast<double>(i) * spacing;
        const double dv = gap(py, top, top + spacing);
        if (dv > std::min(best, limit))
            return false;
        const double w = m.visible_width(lines[i]);
        if (w > 0 && std::isfinite(w))
            best = std::min(best, std::hypot(gap(px, t.x, t.x + w), dv));
        return true;
    };
    for (std::size_t i = start + 1; i-- > 0;)
        if (!visit(i))
            break;
    for (std::size_t i = start + 1; i < lines.size(); ++i)
        if (!visit(i))
            break;
    return best;
}

ItemId nearest_item(const Picture& pic, const std::vector<std::string_view>& from_lines,
                    const LineMeasure& from_measure, const std::vector<std::string_view>& to_lines,
                    const LineMeasure& to_measure, double px, double py) {
    ItemId id = ItemId::none;
    double best = INF;
    // Items in drawing order; "<=" lets the later one win a tie.
    auto consider = [&](ItemId candidate, double d) {
        if (std::isfinite(d) && d <= best) {
            best = d;
            id = candidate;
        }
    };
    consider(ItemId::envelope, rect_distance(pic.envelope, px, py));
    consider(ItemId::stamp, rect_distance(pic.stamp, px, py));
    consider(ItemId::from, text_distance(pic.from, from_lines, from_measure, px, py, best));
    consider(ItemId::to, text_distance(pic.to, to_lines, to_measure, px, py, best));
    return id;
}

} // namespace posquill
