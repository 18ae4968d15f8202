// The preview canvas: paints the picture, and turns the left button into a drag.
#include "preview_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace posquill {

namespace {

// The whole-pixel pointer position; Qt's positions are finite and in range, the clamp
// only keeps the conversion defined.
int pixel(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9));
}

void paint_rect(QPainter& p, const RectItem& r) {
    QPen pen(preview_colour(r.outline), r.outline_width);
    pen.setJoinStyle(Qt::MiterJoin);
    if (r.dash_on > 0) {
        // Flat caps, or every dash grows by the pen width and the gaps close up.
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({double(r.dash_on), double(r.dash_off)});
    }
    p.setPen(pen);
    p.setBrush(r.fill.empty() ? QBrush(Qt::NoBrush) : QBrush(preview_colour(r.fill)));
    p.drawRect(QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)));
}

} // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {

// Everything of a picture but the address texts: a redraw that keeps it can repaint only
// the lines that changed.
struct Frame {
    int width, height;
    RectItem envelope, stamp;
    TextFrame from, to;

    bool operator==(const Frame&) const = default;
};

Frame frame_of(const Picture& p) {
    return {p.width, p.height, p.envelope, p.stamp, p.from, p.to};
}

} // namespace

// An address text as a redraw finds it: whether it differs from the shown one and, on a
// shown canvas, its new lines (viewing the block's text) and which of them differ.
struct PreviewCanvas::Edit {
    FieldSide side;
    const std::string& text; // the block's
    bool changed;
    bool split = false;
    std::vector<std::string_view> next{};
    std::vector<std::size_t> lines{};
};

void PreviewCanvas::draw(const Block& block, const Envelope& env) {
    // Lines are split again only for a text that changed: a huge address costs a
    // comparison per redraw, not a copy.
    Edit edits[2] = {
        {FieldSide::from, block.from_text, !pic_ || pic_->from.text != block.from_text},
        {FieldSide::to, block.to_text, !pic_ || pic_->to.text != block.to_text}};
    // A shown canvas repaints only what changed. Typing changes a line: then only where
    // it was and where it is now. Anything else repaints the whole canvas.
    const bool shown = pic_ && isVisible();
    const std::optional<Frame> before = shown ? std::optional(frame_of(*pic_)) : std::nullopt;
    std::optional<QRegion> region = shown ? changed_lines_before(edits) : std::nullopt;

    if (!pic_)
        pic_.emplace();
    update_picture(*pic_, block, env);
    for (Edit& edit : edits)
        take_lines(edit);
    keep_or_make_fonts();
    ask_for_picture_size();
    repaint_after_draw(before && *before == frame_of(*pic_), std::move(region), edits);
}

std::optional<QRegion> PreviewCanvas::changed_lines_before(Edit (&edits)[2]) {
    const QRectF area = picture_area();
    QRegion region;
    for (Edit& edit : edits) {
        if (!edit.changed)
            continue;
        split_lines(edit.text, edit.next);
        edit.split = true;
        const Shown& now = shown(edit.side);
        // More or fewer lines move the later ones.
        if (edit.next.size() != now.lines.size())
            return std::nullopt;
        for (std::size_t i = 0; i < edit.next.size(); ++i) {
            if (edit.next[i] == now.lines[i])
                continue;
            edit.lines.push_back(i);
            region |= to_widget(now.font->line_box(*item(edit.side), i, now.lines[i], area));
        }
    }
    return region;
}

void PreviewCanvas::take_lines(Edit& edit) {
    if (!edit.changed)
        return;
    std::vector<std::string_view>& lines = shown(edit.side).lines;
    const std::string& text = item(edit.side)->text;
    if (!edit.split) {
        split_lines(text, lines);
        return;
    }
    // Split already, in the block's text: the same places in the picture's copy of it.
    lines.swap(edit.next);
    for (std::string_view& line : lines)
        line = std::string_view(text.data() + (line.data() - edit.text.data()), line.size());
}

void PreviewCanvas::keep_or_make_fonts() {
    // Lines already shaped in the same font are kept: a keystroke reshapes only its line.
    for (FieldSide side : {FieldSide::from, FieldSide::to}) {
        std::optional<FontLines>& font = shown(side).font;
        if (font && font->draws(*item(side)))
            font->next_picture();
        else
            font.emplace(*item(side));
    }
}

void PreviewCanvas::ask_for_picture_size() {
    // The picture's own size is asked for; a smaller window shrinks the canvas, and the
    // picture is then scaled down to fit it whole.
    const QSize full(pic_->width, pic_->height);
    if (maximumSize() == full)
        return;
    setMinimumSize(full.boundedTo(MIN_SIZE));
    setMaximumSize(full);
    if (!parentWidget() || !parentWidget()->layout())
        resize(full);
    updateGeometry();
}

void PreviewCanvas::repaint_after_draw(bool frame_kept, std::optional<QRegion> region,
                                       const Edit (&edits)[2]) {
    if (!frame_kept || !region) {
        update();
        return;
    }
    // Where the changed lines were, and now where they are.
    const QRectF area = picture_area();
    for (const Edit& edit : edits) {
        const Shown& now = shown(edit.side);
        for (std::size_t i : edit.lines)
            *region |= to_widget(now.font->line_box(*item(edit.side), i, now.lines[i], area));
    }
    update(*region);
}

namespace {

// Whether the envelope is drawn exactly by filled bands: whole-pixel corners and the
// 2-pixel solid outline, which then covers one pixel either side of each edge.
bool banded(const RectItem& r) {
    auto whole = [](double v) { return std::abs(v) < 1e6 && v == std::floor(v); };
    return whole(r.x0) && whole(r.y0) && whole(r.x1) && whole(r.y1) && r.x1 - r.x0 >= 2 &&
           r.y1 - r.y0 >= 2 && r.outline_width == 2 && r.dash_on == 0 && !r.fill.empty();
}

// The background around a banded envelope, its outline and its fill, within `dirty`: each
// pixel once, the background only around the envelope, the outline only where it shows, the
// fill only inside it.
void paint_banded(QPainter& p, const RectItem& env, const QRect& dirty) {
    const QRect outer(QPoint(int(env.x0) - 1, int(env.y0) - 1), QPoint(int(env.x1), int(env.y1)));
    const QRect inner = outer.adjusted(2, 2, -2, -2);
    const QRegion bg = QRegion(dirty) - outer;
    for (const QRect& r : bg)
        p.fillRect(r, preview_colour(CANVAS_BG));
    const QRegion band = (QRegion(outer) - inner) & dirty;
    for (const QRect& r : band)
        p.fillRect(r, preview_colour(env.outline));
    if (const QRect r = inner & dirty; !r.isEmpty())
        p.fillRect(r, preview_colour(env.fill));
}

// The stamp box, where `dirty` meets its outline's reach.
void paint_stamp(QPainter& p, const RectItem& stamp, const QRect& dirty) {
    const QRectF box = QRectF(QPointF(stamp.x0, stamp.y0), QPointF(stamp.x1, stamp.y1))
                           .adjusted(-stamp.outline_width, -stamp.outline_width,
                                     stamp.outline_width, stamp.outline_width);
    if (box.intersects(dirty))
        paint_rect(p, stamp);
}

} // namespace

QSize PreviewCanvas::sizeHint() const {
    return pic_ ? QSize(pic_->width, pic_->height) : QWidget::sizeHint();
}

double PreviewCanvas::zoom() const {
    if (!pic_ || pic_->width <= 0 || pic_->height <= 0)
        return 1;
    return std::min({1.0, double(width()) / pic_->width, double(height()) / pic_->height});
}

QRectF PreviewCanvas::picture_area() const {
    const double z = zoom();
    return QRectF(0, 0, width() / z, height() / z);
}

QRect PreviewCanvas::to_widget(const QRectF& r) const {
    if (r.isEmpty())
        return {};
    const double z = zoom();
    return QRectF(r.topLeft() * z, r.size() * z).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void PreviewCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const double z = zoom();
    QRect dirty = event->rect() & rect();
    if (z < 1) {
        // Scaled, the picture's area is the whole canvas: the background is filled below.
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(z, z);
        dirty = QRectF(QPointF(dirty.topLeft()) / z, QSizeF(dirty.size()) / z)
                    .toAlignedRect()
                    .adjusted(-1, -1, 1, 1);
    }
    if (!pic_ || !banded(pic_->envelope) || z < 1) {
        p.fillRect(picture_area(), preview_colour(CANVAS_BG));
        if (!pic_)
            return;
        paint_rect(p, pic_->envelope);
    } else {
        paint_banded(p, pic_->envelope, dirty);
    }
    paint_stamp(p, pic_->stamp, dirty);
    const QRectF area(dirty), canvas = picture_area();
    from_.font->draw(p, pic_->from, from_.lines, area, canvas);
    to_.font->draw(p, pic_->to, to_.lines, area, canvas);
}

ItemId PreviewCanvas::item_at(double x, double y) const {
    if (!pic_)
        return ItemId::none;
    return nearest_item(*pic_, from_.lines, *from_.font, to_.lines, *to_.font, x, y);
}

TextItem* PreviewCanvas::item(FieldSide side) {
    if (!pic_ || side == FieldSide::none)
        return nullptr;
    return side == FieldSide::from ? &pic_->from : &pic_->to;
}

void PreviewCanvas::press(int x, int y) {
    if (!pic_)
        return; // no items yet: nothing changes
    const double z = zoom();
    drag_press(drag_, item_side(item_at(x / z, y / z)), x, y);
}

void PreviewCanvas::move_to(int x, int y) {
    const auto off = drag_move(drag_, x, y);
    if (!off)
        return;
    if (TextItem* moved = item(drag_.side)) {
        const Shown& text = shown(drag_.side);
        // Only where the text was and where it is now changes.
        // The pointer moves in canvas pixels; the picture may be scaled down.
        const double z = zoom();
        const QRectF area = picture_area();
        const QRect before = to_widget(text.font->ink_box(*moved, text.lines, area));
        moved->x += off->dx / z;
        moved->y += off->dy / z;
        const QRect after = to_widget(text.font->ink_box(*moved, text.lines, area));
        update(QRegion(before) | after);
    }
}

void PreviewCanvas::release() {
    const TextItem* dropped = item(drag_.side);
    if (!dropped) {
        drag_.side = FieldSide::none;
        return;
    }
    // The text's place after the last movement counts, not the release point. The
    // picture stays as it is: the next redraw puts the text at its rounded place.
    if (const auto drop = drag_release(drag_, dropped->x, dropped->y))
        emit address_dropped(drop->side, QString::fromStdString(drop->x_text),
                             QString::fromStdString(drop->y_text));
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    press(pixel(event->position().x()), pixel(event->position().y()));
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Without mouse tracking, moves come only while a button pressed here is held;
    // Qt keeps sending them here even outside the canvas and the window until release.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    move_to(pixel(event->position().x()), pixel(event->position().y()));
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    release();
}

} // namespace posquill
