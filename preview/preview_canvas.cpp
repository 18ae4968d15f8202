// The preview canvas: paints the picture, and turns the left button into a drag.
#include "preview_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <tuple>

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

bool same_rect(const RectItem& a, const RectItem& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1 && a.fill == b.fill &&
           a.outline == b.outline && a.outline_width == b.outline_width && a.dash_on == b.dash_on &&
           a.dash_off == b.dash_off;
}

// Everything of an address but its text; a non-finite place never counts as the same.
bool same_frame(const TextItem& a, const TextItem& b) {
    return a.x == b.x && a.y == b.y && a.family == b.family && a.em == b.em &&
           a.colour == b.colour && a.tag == b.tag;
}

} // namespace

void PreviewCanvas::draw(const Block& block, const Envelope& env) {
    // Lines are split again only for a text that changed: a huge address costs a
    // comparison per redraw, not a copy.
    const bool from_changed = !pic_ || pic_->from.text != block.from_text;
    const bool to_changed = !pic_ || pic_->to.text != block.to_text;

    // A shown canvas repaints only what changed. Typing changes a line: then only where
    // it was and where it is now. Anything else repaints the whole canvas.
    struct Typed {
        bool changed;
        const std::string& text;            // the block's
        std::vector<std::string_view> next; // its lines, split before the picture takes it
        std::vector<std::size_t> lines;     // those that differ from the shown ones
    };
    Typed typed[2] = {{from_changed, block.from_text, {}, {}}, {to_changed, block.to_text, {}, {}}};
    const QRectF area = picture_area();
    QRegion region;
    std::optional<Picture> before; // the shown picture, without its texts
    if (pic_ && isVisible()) {
        before.emplace();
        before->width = pic_->width;
        before->height = pic_->height;
        before->envelope = pic_->envelope;
        before->stamp = pic_->stamp;
        for (auto [old, into] :
             {std::pair{&pic_->from, &before->from}, std::pair{&pic_->to, &before->to}}) {
            into->x = old->x;
            into->y = old->y;
            into->family = old->family;
            into->em = old->em;
            into->colour = old->colour;
            into->tag = old->tag;
        }
        for (auto [t, item, shown, font] :
             {std::tuple{&typed[0], &pic_->from, &from_lines_, &*from_font_},
              std::tuple{&typed[1], &pic_->to, &to_lines_, &*to_font_}}) {
            if (!t->changed || !before)
                continue;
            split_lines(t->text, t->next);
            // More or fewer lines move the later ones.
            if (t->next.size() != shown->size()) {
                before.reset();
                break;
            }
            for (std::size_t i = 0; i < t->next.size(); ++i) {
                if (t->next[i] == (*shown)[i])
                    continue;
                t->lines.push_back(i);
                region |= to_widget(font->line_box(*item, i, (*shown)[i], area));
            }
        }
    }

    if (!pic_)
        pic_.emplace();
    update_picture(*pic_, block, env);
    for (auto [t, item, lines] : {std::tuple{&typed[0], &pic_->from, &from_lines_},
                                  std::tuple{&typed[1], &pic_->to, &to_lines_}}) {
        if (!t->changed)
            continue;
        if (t->next.empty()) {
            split_lines(item->text, *lines);
            continue;
        }
        // Already split: the same places in the picture's copy of the text.
        lines->swap(t->next);
        for (std::string_view& line : *lines)
            line =
                std::string_view(item->text.data() + (line.data() - t->text.data()), line.size());
    }
    // Lines already shaped in the same font are kept: a keystroke reshapes only its line.
    for (auto [font, item] :
         {std::pair{&from_font_, &pic_->from}, std::pair{&to_font_, &pic_->to}}) {
        if (*font && (*font)->draws(*item))
            (*font)->next_picture();
        else
            font->emplace(*item);
    }
    // The picture's own size is asked for; a smaller window shrinks the canvas, and the
    // picture is then scaled down to fit it whole.
    const QSize full(pic_->width, pic_->height);
    if (maximumSize() != full) {
        setMinimumSize(full.boundedTo(MIN_SIZE));
        setMaximumSize(full);
        if (!parentWidget() || !parentWidget()->layout())
            resize(full);
        updateGeometry();
    }

    if (!before || before->width != pic_->width || before->height != pic_->height ||
        !same_rect(before->envelope, pic_->envelope) || !same_rect(before->stamp, pic_->stamp) ||
        !same_frame(before->from, pic_->from) || !same_frame(before->to, pic_->to)) {
        update();
        return;
    }
    for (auto [t, item, lines, font] :
         {std::tuple{&typed[0], &pic_->from, &from_lines_, &*from_font_},
          std::tuple{&typed[1], &pic_->to, &to_lines_, &*to_font_}})
        for (std::size_t i : t->lines)
            region |= to_widget(font->line_box(*item, i, (*lines)[i], area));
    update(region);
}

namespace {

// Whether the envelope is drawn exactly by filled bands: whole-pixel corners and the
// 2-pixel solid outline, which then covers one pixel either side of each edge.
bool banded(const RectItem& r) {
    auto whole = [](double v) { return std::abs(v) < 1e6 && v == std::floor(v); };
    return whole(r.x0) && whole(r.y0) && whole(r.x1) && whole(r.y1) && r.x1 - r.x0 >= 2 &&
           r.y1 - r.y0 >= 2 && r.outline_width == 2 && r.dash_on == 0 && !r.fill.empty();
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
        // Each pixel once: the background only around the envelope, the outline only
        // where it shows, the fill only inside it.
        const RectItem& env = pic_->envelope;
        const QRect outer(QPoint(int(env.x0) - 1, int(env.y0) - 1),
                          QPoint(int(env.x1), int(env.y1)));
        const QRect inner = outer.adjusted(2, 2, -2, -2);
        const QRegion bg = QRegion(dirty) - outer;
        for (const QRect& r : bg)
            p.fillRect(r, preview_colour(CANVAS_BG));
        const QRegion band = (QRegion(outer) - inner) & dirty;
        for (const QRect& r : band)
            p.fillRect(r, preview_colour(env.outline));
        const QColor fill = preview_colour(env.fill);
        if (const QRect r = inner & dirty; !r.isEmpty())
            p.fillRect(r, fill);
    }
    const RectItem& stamp = pic_->stamp;
    const QRectF stamp_box = QRectF(QPointF(stamp.x0, stamp.y0), QPointF(stamp.x1, stamp.y1))
                                 .adjusted(-stamp.outline_width, -stamp.outline_width,
                                           stamp.outline_width, stamp.outline_width);
    if (stamp_box.intersects(dirty))
        paint_rect(p, stamp);
    const QRectF area(dirty), canvas = picture_area();
    from_font_->draw(p, pic_->from, from_lines_, area, canvas);
    to_font_->draw(p, pic_->to, to_lines_, area, canvas);
}

ItemId PreviewCanvas::item_at(double x, double y) const {
    if (!pic_)
        return ItemId::none;
    return nearest_item(*pic_, from_lines_, *from_font_, to_lines_, *to_font_, x, y);
}

TextItem* PreviewCanvas::item_by_tag(std::string_view tag) {
    if (!pic_)
        return nullptr;
    for (TextItem* item : {&pic_->from, &pic_->to})
        if (item->tag == tag)
            return item;
    return nullptr;
}

const TextItem* PreviewCanvas::item_by_tag(std::string_view tag) const {
    return const_cast<PreviewCanvas*>(this)->item_by_tag(tag);
}

std::optional<QPointF> PreviewCanvas::anchor(std::string_view tag) const {
    if (const TextItem* item = item_by_tag(tag))
        return QPointF(item->x, item->y);
    return std::nullopt;
}

void PreviewCanvas::on_drag_start(int x, int y) {
    if (!pic_)
        return; // no items yet: nothing changes
    const double z = zoom();
    drag_press(drag_, item_tag(item_at(x / z, y / z)), x, y);
}

void PreviewCanvas::on_drag_move(int x, int y) {
    const auto off = drag_move(drag_, x, y);
    if (!off)
        return;
    if (TextItem* item = item_by_tag(drag_.tag)) {
        const bool from = item == &pic_->from;
        const FontLines& font = from ? *from_font_ : *to_font_;
        const std::vector<std::string_view>& lines = from ? from_lines_ : to_lines_;
        // Only where the text was and where it is now changes.
        // The pointer moves in canvas pixels; the picture may be scaled down.
        const double z = zoom();
        const QRectF area = picture_area();
        const QRect before = to_widget(font.ink_box(*item, lines, area));
        item->x += off->dx / z;
        item->y += off->dy / z;
        const QRect after = to_widget(font.ink_box(*item, lines, area));
        update(QRegion(before) | after);
    }
}

void PreviewCanvas::on_drag_end() {
    const TextItem* item = item_by_tag(drag_.tag);
    if (!item) {
        drag_.tag.clear();
        return;
    }
    // The text's place after the last movement counts, not the release point. The
    // picture stays as it is: the next redraw puts the text at its rounded place.
    if (const auto drop = drag_release(drag_, item->x, item->y))
        emit address_dropped(QString::fromStdString(drop->tag),
                             QString::fromStdString(drop->x_text),
                             QString::fromStdString(drop->y_text));
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    on_drag_start(pixel(event->position().x()), pixel(event->position().y()));
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Without mouse tracking, moves come only while a button pressed here is held;
    // Qt keeps sending them here even outside the canvas and the window until release.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    on_drag_move(pixel(event->position().x()), pixel(event->position().y()));
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    on_drag_end();
}

} // namespace posquill
