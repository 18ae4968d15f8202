// The page as PDF through QPdfWriter, one device pixel of the page the print layout counted in
// being one pixel of the writer, and every line placed as the print job places it.
#include "page_pdf.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "preview_geometry.h"
#include "preview_text.h"

namespace posquill {

namespace {

constexpr std::string_view INK = "#000000";

// What a bare program needs for Qt's fonts: no display, so the offscreen platform.
struct OwnApplication {
    int argc = 3;
    char arg0[16] = "posquill-print";
    char arg1[16] = "-platform";
    char arg2[16] = "offscreen";
    char* argv[4] = {arg0, arg1, arg2, nullptr};
    QGuiApplication app{argc, argv};
};

// Each line on its own, its character cell's top at the job's whole-pixel top: the preview's
// line step is not cut to whole pixels, the print's is.
void draw_address(QPainter& painter, const PageAddress& a, const std::string& font, double x_scale,
                  const QRectF& area) {
    if (a.em_px <= 0)
        return;
    TextItem item;
    item.family = font;
    item.em = a.em_px;
    item.colour = INK;
    item.x = a.x_px * x_scale;
    const FontLines lines(item);
    for (std::size_t i = 0; i < a.lines.size(); ++i) {
        item.y = a.y_px + static_cast<double>(i) * a.line_h;
        const std::string_view line = a.lines[i];
        lines.draw(painter, item, {line}, area, area);
    }
}

class PdfPageRenderer : public PageRenderer {
  public:
    PdfPageRenderer() {
        if (!QGuiApplication::instance())
            own_ = std::make_unique<OwnApplication>();
    }

    Result<std::string> pdf(const Page& page) override {
        if (!(page.width_pt > 0) || !(page.height_pt > 0) || page.dpi_x <= 0 || page.dpi_y <= 0)
            return Failure{"The page cannot be drawn at this printer's resolution."};
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&out);
            writer.setTitle(QString::fromStdString(page.doc_name));
            writer.setCreator(QStringLiteral("Posquill"));
            // One writer pixel is one device pixel down the page; across, the layout's pixels
            // are scaled where the printer's resolution differs that way.
            writer.setResolution(page.dpi_y);
            const QPageSize size(QSizeF(page.height_pt, page.width_pt), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch);
            writer.setPageLayout(
                QPageLayout(size, QPageLayout::Landscape, QMarginsF(), QPageLayout::Point));
            QPainter painter;
            if (!painter.begin(&writer))
                return Failure{"The page could not be drawn."};
            painter.setRenderHint(QPainter::TextAntialiasing);
            const QRectF area(0, 0, writer.width(), writer.height());
            const double x_scale = static_cast<double>(page.dpi_y) / page.dpi_x;
            draw_address(painter, page.from, page.font, x_scale, area);
            draw_address(painter, page.to, page.font, x_scale, area);
            if (!painter.end())
                return Failure{"The page could not be drawn."};
        }
        return std::string(out.data().constData(), static_cast<std::size_t>(out.data().size()));
    }

  private:
    std::unique_ptr<OwnApplication> own_;
};

} // namespace

std::unique_ptr<PageRenderer> make_pdf_page_renderer() {
    return std::make_unique<PdfPageRenderer>();
}

} // namespace posquill
