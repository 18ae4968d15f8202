// Draws the envelope page as a PDF with the preview's own text drawing, so the printed page
// shows what the preview shows (the same fonts and fallbacks, right-to-left lines in their
// visual order). The interface is free of Qt; the print code calls it.
#pragma once

#include <memory>

#include "page_renderer.h"

namespace posquill {

// Needs a Qt GUI application for its fonts; where the process has none yet (posquill-print),
// it makes one of its own on the offscreen platform, kept for the renderer's lifetime.
std::unique_ptr<PageRenderer> make_pdf_page_renderer();

} // namespace posquill
