// Which preview item a press picks: the nearest-item rule over the picture's geometry.
// Text extents come from a LineMeasure, so the rule runs without a display.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "preview_geometry.h"
#include "text_lines.h"

namespace posquill {

// The font metrics of one drawn text item.
class LineMeasure {
  public:
    virtual ~LineMeasure() = default;
    // Distance from one line's top to the next one's, and the height of a line's box:
    // the lines' boxes meet, so a press between two lines still hits one of them.
    virtual double line_spacing() const = 0;
    // Width from the line's left end to the far side of its last visible character;
    // 0 when nothing in it is visible (empty, or only blanks).
    virtual double visible_width(std::string_view line) const = 0;
};

enum class ItemId { none, envelope, stamp, from, to };

// Which address an item is; none for the envelope and the stamp box.
FieldSide item_side(ItemId id);

// Distance from (px, py) to what the item covers; infinity when it covers nothing or
// lies at a non-finite place. `limit` lets the search skip lines farther than it.
double rect_distance(const RectItem& rect, double px, double py);
double text_distance(const TextItem& text, const std::vector<std::string_view>& lines,
                     const LineMeasure& measure, double px, double py, double limit);

// The item nearest to (px, py): 0 inside an item, else the straight-line distance; a tie
// goes to the item drawn later. Never none, since the envelope always has a distance.
ItemId nearest_item(const Picture& pic, const std::vector<std::string_view>& from_lines,
                    const LineMeasure& from_measure, const std::vector<std::string_view>& to_lines,
                    const LineMeasure& to_measure, double px, double py);

} // namespace posquill
