// Computes the preview's four items from a block and an envelope.
#include "preview_geometry.h"

#include <algorithm>
#include <cmath>

#include "room.h"

namespace posquill {

namespace {

// An envelope dimension cut toward zero to whole pixels. The catalogue's values are
// small; the clamp only keeps the conversion defined for any other value.
int whole_pixels(double inches) {
    const double px = std::trunc(inches * SCALE);
    if (!(px > 0))
        return 0;
    return static_cast<int>(std::min(px, 100000.0));
}

// A text equal to the one already held is not copied again, so a redraw of a huge
// address that did not change costs no copy; a changed one is copied into the memory
// already held, with room to grow, since fresh memory costs more than the copy itself.
void address(TextItem& item, FieldSide side, const std::string& text, const Number& size,
             const Number& x, const Number& y, const std::string& family) {
    item.x = MARGIN + to_double(x) * SCALE;
    item.y = MARGIN + to_double(y) * SCALE;
    if (item.text != text) {
        if (item.text.capacity() < text.size())
            item.text.reserve(with_room(text.size()));
        item.text = text;
    }
    item.family = family;
    item.em = std::min(preview_em(size), MAX_DRAWN_EM);
    item.colour = ENV_TEXT;
    item.side = side;
}

} // namespace

double preview_em(const Number& size) {
    const double em = std::trunc(to_double(size)) * SCALE / POINTS_PER_INCH;
    return em >= MIN_EM ? em : MIN_EM; // NaN too
}

void update_picture(Picture& pic, const Block& block, const Envelope& env) {
    const int cw = whole_pixels(env.w_in);
    const int ch = whole_pixels(env.h_in);

    pic.width = cw + 2 * MARGIN;
    pic.height = ch + 2 * MARGIN;
    pic.envelope = RectItem{
        MARGIN, MARGIN, double(MARGIN + cw), double(MARGIN + ch), ENV_FILL, ENV_OUTLINE, 2, 0, 0};
    // The stamp box keeps its pixel size whatever the scale.
    pic.stamp = RectItem{
        double(MARGIN + cw - 40), 15, double(MARGIN + cw - 8), 50, {}, STAMP_OUTLINE, 1, 3, 2};
    address(pic.from, FieldSide::from, block.from_text, block.from_size, block.from_x, block.from_y,
            block.font);
    address(pic.to, FieldSide::to, block.to_text, block.to_size, block.to_x, block.to_y,
            block.font);
}

} // namespace posquill
