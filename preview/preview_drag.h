// The drag record and the arithmetic of pressing, moving and releasing an address. No Qt.
#pragma once

#include <optional>
#include <string>

#include "field_side.h"

namespace posquill {

// One for the whole run. A drag is under way exactly while `side` is from or to; x and y
// are the pointer's last press or drag position in whole preview pixels.
struct Drag {
    FieldSide side = FieldSide::none;
    int x = 0;
    int y = 0;
};

struct Offset {
    double dx = 0;
    double dy = 0;
};

// Where a dragged address was let go: which address, and its new X and Y as two-decimal
// texts.
struct Drop {
    FieldSide side = FieldSide::none;
    std::string x_text;
    std::string y_text;
};

// A press picked an item of this side (none for the envelope or the stamp box): a drag
// starts only on an address. The press point is stored either way.
void drag_press(Drag& drag, FieldSide picked, int x, int y);

// A pointer movement with the button held: during a drag, the whole-pixel offset to move
// the address by, and the new point is stored; otherwise nothing.
std::optional<Offset> drag_move(Drag& drag, int x, int y);

// The release: during a drag, the address's anchor (preview pixels) turned into inches,
// raised to 0 when negative, as two-decimal texts; the drag ends. Otherwise nothing.
std::optional<Drop> drag_release(Drag& drag, double anchor_x, double anchor_y);

// A preview pixel coordinate as inches from the envelope's corner, never below 0 (NaN
// gives 0 too).
double pixel_to_inches(double px);

} // namespace posquill
