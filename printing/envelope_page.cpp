// From a block to the page's numbers, through the print job's layout arithmetic.
#include "envelope_page.h"

#include <cstdlib>

#include "print_layout.h"
#include "print_metrics.h"
#include "text_lines.h"

namespace posquill {

namespace {

Result<PageAddress> page_address(const AddressFields& fields, const std::string& font,
                                 const DeviceValues& device) {
    auto laid = layout_address(fields, font, device);
    if (!laid)
        return laid.failure();
    PageAddress a;
    a.x_px = laid->x_px;
    a.y_px = laid->y_px;
    a.line_h = laid->line_h;
    // GDI takes a negative height as the character height; a size below zero gives a
    // positive one, drawn here as that character height (its lines still go upwards).
    a.em_px = laid->font.height == 0 ? 0 : std::abs(laid->font.height);
    for (std::string_view line : split_lines(fields.text))
        a.lines.emplace_back(line);
    return a;
}

} // namespace

std::string document_name(std::string_view label) {
    const std::string_view size = label.substr(0, label.find(" ("));
    std::string name = "Envelope";
    bool cut = true;
    for (const char c : size) {
        const bool word =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!word) {
            cut = true;
            continue;
        }
        if (cut)
            name += '-';
        name += c;
        cut = false;
    }
    return name;
}

Result<Page> envelope_page(const Block& block, const Envelope& env, int dpi_x, int dpi_y) {
    const DeviceValues device{dpi_x, dpi_y, 0, 0};
    auto from = page_address({"From", block.from_text, block.from_size, block.from_x, block.from_y},
                             block.font, device);
    if (!from)
        return from.failure();
    auto to = page_address({"To", block.to_text, block.to_size, block.to_x, block.to_y}, block.font,
                           device);
    if (!to)
        return to.failure();
    Page page;
    page.width_pt = env.w_in * POINTS_PER_INCH;
    page.height_pt = env.h_in * POINTS_PER_INCH;
    page.dpi_x = dpi_x;
    page.dpi_y = dpi_y;
    page.font = block.font;
    page.title = DOC_PREFIX + std::string(env.label);
    page.doc_name = document_name(env.label);
    page.from = std::move(*from);
    page.to = std::move(*to);
    return page;
}

} // namespace posquill
