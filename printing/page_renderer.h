// The envelope page as a finished document, for print systems that take one (CUPS): the
// same numbers the Windows job hands GDI, drawn by whoever knows the fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"

namespace posquill {

// One address as the print job lays it out, in device pixels counted from the paper's
// top-left corner: line i has the top of its character cell at y_px + i * line_h.
struct PageAddress {
    std::int32_t x_px = 0;
    std::int32_t y_px = 0;
    std::int32_t em_px = 0; // the character height; 0 draws nothing
    std::int32_t line_h = 0;
    std::vector<std::string> lines; // UTF-8, as the block holds them
};

struct Page {
    double width_pt = 0; // the envelope in landscape: the long side across
    double height_pt = 0;
    int dpi_x = 0; // the device pixels the addresses are given in
    int dpi_y = 0;
    std::string font;     // the block's font, as the font box held it
    std::string title;    // the job's name, shown in the queue: "Envelope - " and the label
    std::string doc_name; // the document's: one word, which filter chains pass on whole
    PageAddress from;
    PageAddress to;
};

class PageRenderer {
  public:
    virtual ~PageRenderer() = default;
    // The page as one PDF document, fonts embedded.
    virtual Result<std::string> pdf(const Page& page) = 0;
};

} // namespace posquill
