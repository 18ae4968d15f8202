// Standard Windows paper codes (the DMPAPER_ values) and the names Windows shows for them.
#include "paper_names.h"

#include <array>
#include <utility>

namespace posquill {

namespace {

// Each of the 43 codes appears once, in rising order, with gaps (42, and 44 to 69) that get no
// name here.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 43> PAPERS{{
    {1, "Letter"},
    {2, "Letter Small"},
    {3, "Tabloid"},
    {4, "Ledger"},
    {5, "Legal"},
    {6, "Statement"},
    {7, "Executive"},
    {8, "A3"},
    {9, "A4"},
    {10, "A4 Small"},
    {11, "A5"},
    {12, "B4 (JIS)"},
    {13, "B5 (JIS)"},
    {14, "Folio"},
    {15, "Quarto"},
    {16, "10 x 14 in"},
    {17, "11 x 17 in"},
    {18, "Note"},
    {19, "Envelope #9"},
    {20, "Envelope #10"},
    {21, "Envelope #11"},
    {22, "Envelope #12"},
    {23, "Envelope #14"},
    {24, "C size sheet"},
    {25, "D size sheet"},
    {26, "E size sheet"},
    {27, "Envelope DL"},
    {28, "Envelope C5"},
    {29, "Envelope C3"},
    {30, "Envelope C4"},
    {31, "Envelope C6"},
    {32, "Envelope C65"},
    {33, "Envelope B4"},
    {34, "Envelope B5"},
    {35, "Envelope B6"},
    {36, "Envelope Italy"},
    {37, "Envelope Monarch"},
    {38, "Envelope 6-3/4"},
    {39, "US Std Fanfold"},
    {40, "German Std Fanfold"},
    {41, "German Legal Fanfold"},
    {43, "Japanese Postcard"},
    {70, "A6"},
}};

} // namespace

std::string_view paper_name(std::uint16_t code) {
    // A linear scan is enough for 43 entries; since no code repeats, the first match is the only
    // one, so paper_name(20) gives "Envelope #10".
    for (const auto& [c, name] : PAPERS)
        if (c == code)
            return name;
    // An empty view means no standard name, for example for code 42 or 256; paper_words then falls
    // back to the size. Every returned view points at a string literal, so it stays valid for the
    // program's life.
    return {};
}

} // namespace posquill
