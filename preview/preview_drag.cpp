// Pressing, moving and releasing an address on the preview, as plain arithmetic.
#include "preview_drag.h"

#include <utility>

#include "number_text.h"
#include "preview_geometry.h"

namespace posquill {

void drag_press(Drag& drag, FieldSide picked, int x, int y) {
    drag.side = picked;
    drag.x = x;
    drag.y = y;
}

std::optional<Offset> drag_move(Drag& drag, int x, int y) {
    if (drag.side == FieldSide::none)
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
    if (drag.side == FieldSide::none)
        return std::nullopt;
    const FieldSide side = std::exchange(drag.side, FieldSide::none);
    return Drop{side, two_decimals(pixel_to_inches(anchor_x)),
                two_decimals(pixel_to_inches(anchor_y))};
}

} // namespace posquill
