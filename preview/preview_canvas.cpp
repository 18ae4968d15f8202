// The preview canvas: paints the picture, and turns the left button into a drag.
#include "preview_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace posquill {

namespace {

QColor colour(std::string_view hex) {
    return QColor(QLatin1StringView(hex.data(), static_cast<qsizetype>(hex.size())));
}

// The whole-pixel pointer position; Qt's positions are finite and in range, the clamp
// only keeps the conversion defined.
int pixel(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9));
}

void paint_rect(QPainter& p, const RectItem& r) {
    QPen pen(colour(r.outline), r.outline_width);
    pen.setJoinStyle(Qt::MiterJoin);
    if (r.dash_on > 0) {
        // Flat caps, or every dash grows by the pen width and the gaps close up.
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern({double(r.dash_on), double(r.dash_off)});
    }
    p.setPen(pen);
    p.setBrush(r.fill.empty() ? QBrush(Qt::NoBrush) : QBrush(colour(r.fill)));
    p.drawRect(QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1)));
}

} // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewCanvas::draw(const Block& block, const Envelope& env) {
    // Lines are split again only for a text that changed: a huge address costs a
    // comparison per redraw, not a copy.
    const bool from_changed = !pic_ || pic_->from.text != block.from_text;
    const bool to_changed = !pic_ || pic_->to.text != block.to_text;
    if (!pic_)
        pic_.emplace();
    update_picture(*pic_, block, env);
    if (from_changed)
        from_lines_ = split_lines(pic_->from.text);
    if (to_changed)
        to_lines_ = split_lines(pic_->to.text);
    from_font_.emplace(pic_->from, this);
    to_font_.emplace(pic_->to, this);
    setFixedSize(pic_->width, pic_->height);
    update();
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), colour(CANVAS_BG));
    if (!pic_)
        return;
    paint_rect(p, pic_->envelope);
    paint_rect(p, pic_->stamp);
    const QRectF area(rect());
    from_font_->draw(p, pic_->from, from_lines_, area);
    to_font_->draw(p, pic_->to, to_lines_, area);
}

ItemId PreviewCanvas::item_at(double x, double y) const {
    if (!pic_)
        return ItemId::none;
    return nearest_item(*pic_, from_lines_, *from_font_, to_lines_, *to_font_, x, y);
}

TextItem* PreviewCanvas::item_by_tag(std::string_view tag) {
    if (!pic_)
        return nullptr;
    if (tag == pic_->from.tag)
        return &pic_->from;
    if (tag == pic_->to.tag)
        return &pic_->to;
    return nullptr;
}

std::optional<QPointF> PreviewCanvas::anchor(std::string_view tag) const {
    if (!pic_)
        return std::nullopt;
    for (const TextItem* item : {&pic_->from, &pic_->to})
        if (item->tag == tag)
            return QPointF(item->x, item->y);
    return std::nullopt;
}

void PreviewCanvas::on_drag_start(int x, int y) {
    if (!pic_)
        return; // no items yet: nothing changes
    drag_press(drag_, item_tag(item_at(x, y)), x, y);
}

void PreviewCanvas::on_drag_move(int x, int y) {
    const auto off = drag_move(drag_, x, y);
    if (!off)
        return;
    if (TextItem* item = item_by_tag(drag_.tag)) {
        item->x += off->dx;
        item->y += off->dy;
        update();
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
