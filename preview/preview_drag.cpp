// Pressing, moving and releasing an address on the preview, as plain arithmetic.
#include "preview_drag.h"

#include "number_text.h"
#include "preview_geometry.h"

namespace posquill {

void drag_press(Drag& drag, std::string_view picked_tag, int x, int y) {
    drag.tag = (picked_tag == "from" || picked_tag == "to") ? std::string(picked_tag) : "";
    drag.x = x;
    drag.y = y;
}

std::optional<Offset> drag_move(Drag& drag, int x, int y) {
    if (drag.tag.empty())
        return std::nullopt;
    // In double, so no pair of int positions can overflow the difference.
    const Offset off{double(x) - double(drag.x), double(y) - double(drag.y)};
    drag.x = x;
    drag.y = y;
    return off;
}

double pixel_to_inches(double px) {
    const double inches = (px - MARGIN) / SCALE;
    return inches > 0 ? inches : 0.0;
}

std::optional<Drop> drag_release(Drag& drag, double anchor_x, double anchor_y) {
    if (drag.tag.empty())
        return std::nullopt;
    Drop drop{std::move(drag.tag), two_decimals(pixel_to_inches(anchor_x)),
              two_decimals(pixel_to_inches(anchor_y))};
    drag.tag.clear();
    return drop;
}

} // namespace posquill
