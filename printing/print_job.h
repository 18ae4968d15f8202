// One envelope print job, from opening the printer to handing the page to the spooler.
#pragma once

#include <optional>
#include <string>

#include "block.h"
#include "print_api.h"

namespace posquill {

// Where the printer takes the envelope from.
enum class Feed {
    manual,         // the hand-feed bin, kept by the driver
    default_source, // the driver has no manual bin, or would not keep it
};

// Prints the block's From and To addresses on the envelope, landscape, from the manual feed
// where the driver has one (else from its default source), on the driver's paper code for the
// envelope or else a user-defined paper of its size. Returns the failure's own description, or
// nothing when the document went to the spooler, and then sets `feed` (when given).
// Whatever it opened is closed again on every path.
std::optional<std::string> print_job(PrintApi& api, const Block& block, const Envelope& env,
                                     const std::string& printer, Feed* feed = nullptr);

} // namespace posquill
