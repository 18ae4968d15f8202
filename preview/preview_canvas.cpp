// The preview canvas: paints the picture, and turns the left button into a drag.
#include "preview_canvas.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>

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

void PreviewCanvas::draw(const Block& block, const Envelope& env) {
    // Lines are split again only for a text that changed: a huge address costs a
    // comparison per redraw, not a copy.
    const bool from_changed = !pic_ || pic_->from.text != block.from_text;
    const bool to_changed = !pic_ || pic_->to.text != block.to_text;
    if (!pic_)
        pic_.emplace();
    update_picture(*pic_, block, env);
    if (from_changed)
        split_lines(pic_->from.text, from_lines_);
    if (to_changed)
        split_lines(pic_->to.text, to_lines_);
    // Lines already shaped in the same font are kept: a keystroke reshapes only its line.
    for (auto [font, item] :
         {std::pair{&from_font_, &pic_->from}, std::pair{&to_font_, &pic_->to}}) {
        if (*font && (*font)->draws(*item))
            (*font)->next_picture();
        else
            font->emplace(*item, this);
    }
    setFixedSize(pic_->width, pic_->height);
    update();
}

namespace {

// Whether the envelope is drawn exactly by filled bands: whole-pixel corners and the
// 2-pixel solid outline, which then covers one pixel either side of each edge.
bool banded(const RectItem& r) {
    auto whole = [](double v) { return std::abs(v) < 1e6 && v == std::floor(v); };
    return whole(r.x0) && whole(r.y0) && whole(r.x1) && whole(r.y1) && r.x1 - r.x0 >= 2 &&
           r.y1 - r.y0 >= 2 && r.outline_width == 2 && r.dash_on == 0 && !r.fill.empty();
}

// Whether an image drawn at a whole canvas pixel lands on whole device pixels of a
// 32-bit raster image, blended as painting there would blend: then text may be copied
// from images painted once.
bool copies_exactly(QPainter& p) {
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) ||
        t.dy() != std::floor(t.dy()) || p.opacity() != 1.0 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || engine->type() != QPaintEngine::Raster || device->devType() != QInternal::Image)
        return false;
    const QImage::Format f = static_cast<const QImage*>(device)->format();
    return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

void PreviewCanvas::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect dirty = event->rect() & rect();
    Paper paper;
    if (!pic_ || !banded(pic_->envelope)) {
        p.fillRect(rect(), preview_colour(CANVAS_BG));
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
        if (copies_exactly(p))
            paper = Paper{inner, fill.rgba(), {}};
    }
    const RectItem& stamp = pic_->stamp;
    const QRectF stamp_box = QRectF(QPointF(stamp.x0, stamp.y0), QPointF(stamp.x1, stamp.y1))
                                 .adjusted(-stamp.outline_width, -stamp.outline_width,
                                           stamp.outline_width, stamp.outline_width);
    if (stamp_box.intersects(dirty))
        paint_rect(p, stamp);
    paper.inked.push_back(stamp_box.toAlignedRect());
    const QRectF area(dirty), canvas(rect());
    from_font_->draw(p, pic_->from, from_lines_, area, canvas, paper);
    to_font_->draw(p, pic_->to, to_lines_, area, canvas, paper);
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
    drag_press(drag_, item_tag(item_at(x, y)), x, y);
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
        const QRectF area(rect());
        const QRect before = font.ink_box(*item, lines, area).toAlignedRect();
        item->x += off->dx;
        item->y += off->dy;
        const QRect after = font.ink_box(*item, lines, area).toAlignedRect();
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
