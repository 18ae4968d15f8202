// The names Windows gives its standard paper codes, for messages that tell the user which
// paper a driver would use.
#pragma once

#include <cstdint>
#include <string_view>

namespace posquill {

// The paper's name ("Letter", "A4", "Envelope #10"), or empty for a code without a standard
// name: a driver's own code, or 256, a paper of a given size.
std::string_view paper_name(std::uint16_t code);

} // namespace posquill
