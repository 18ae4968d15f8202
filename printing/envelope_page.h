// The envelope page for print systems that take a finished document: the Windows job's own
// layout at the device's resolution, counted from the paper's edge (a document's page has no
// unprintable border of its own).
#pragma once

#include "block.h"
#include "catalogue.h"
#include "page_renderer.h"
#include "result.h"

#include <string>
#include <string_view>

namespace posquill {

// The document's name for an envelope label: "Envelope-" and the label's size with every run of
// other characters as one "-" ("#10 (9.5 x 4.125)" gives "Envelope-10"). CUPS hands it to the
// filters inside their option list, where foomatic-rip stops reading at its first space and
// drops the page size that follows; a "/" cuts it where a filter takes it for a path.
std::string document_name(std::string_view label);

// Fails, as the Windows job does, where a number cannot be printed at this resolution.
Result<Page> envelope_page(const Block& block, const Envelope& env, int dpi_x, int dpi_y);

} // namespace posquill
