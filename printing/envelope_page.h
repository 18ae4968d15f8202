// The envelope page for print systems that take a finished document: the Windows job's own
// layout at the device's resolution, counted from the paper's edge (a document's page has no
// unprintable border of its own).
#pragma once

#include "block.h"
#include "catalogue.h"
#include "page_renderer.h"
#include "result.h"

namespace posquill {

// Fails, as the Windows job does, where a number cannot be printed at this resolution.
Result<Page> envelope_page(const Block& block, const Envelope& env, int dpi_x, int dpi_y);

} // namespace posquill
