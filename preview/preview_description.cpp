// Says in words what the preview shows.
#include "preview_description.h"

#include "ascii.h"
#include "number_text.h"

namespace posquill {

namespace {

// The first line of an address as a screen reader should say it, or "empty". A carriage
// return ends it too: a reader would say it aloud or run two lines together.
std::string first_line(std::string_view text) {
    const std::string_view line = trim_blanks(text.substr(0, text.find_first_of("\r\n")));
    return line.empty() ? std::string("empty") : "\"" + std::string(line) + "\"";
}

std::string place(const Number& x, const Number& y) {
    return "at X " + two_decimals(to_double(x)) + " in, Y " + two_decimals(to_double(y)) + " in";
}

} // namespace

std::string preview_description(const Block& block, std::string_view envelope_label) {
    return "Envelope " + std::string(envelope_label) + ". Return address " +
           first_line(block.from_text) + " " + place(block.from_x, block.from_y) + ". To address " +
           first_line(block.to_text) + " " + place(block.to_x, block.to_y) +
           ". The addresses move with their X and Y fields; dragging one on the preview changes "
           "them.";
}

} // namespace posquill
