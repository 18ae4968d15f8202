// PLACEHOLDER until the real preview lands: only sizes itself.
#include "preview_canvas.h"

namespace posquill {

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {}

void PreviewCanvas::draw(const Block&, const Envelope& env) {
    setFixedSize(static_cast<int>(env.w_in * 90) + 20, static_cast<int>(env.h_in * 90) + 20);
}

}  // namespace posquill
