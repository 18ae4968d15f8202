// The address text under edits: what it gives to save reads as what the box shows, and
// every byte of the pushed text that no edit touched comes back as it was.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "address_text.h"
#include "utf16.h"
#include "utf8.h"

using namespace posquill;

namespace {

bool is_break(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Every break as one line feed (a CR LF as one).
std::u16string one_break_form(std::u16string s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
            continue;
        out += is_break(s[i]) ? u'\n' : s[i];
    }
    return out;
}

// How saved bytes read back: as a box shows them, breaks as line feeds.
std::u16string read_back(const std::string& bytes) {
    return one_break_form(AddressText::shown_form(bytes));
}

std::string utf8(std::u16string_view units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            append_utf8(out, from_surrogates(c, units[i + 1]));
            ++i;
        } else {
            append_utf8(out, c);
        }
    }
    return out;
}

std::u16string fffd(int n) {
    return std::u16string(std::size_t(n), char16_t(0xFFFD));
}

TEST(AddressText, ShowsBytesThatAreNotUtf8AsOneReplacementEach) {
    const struct {
        std::string bytes;
        std::u16string shown;
    } cases[] = {
        {"a\xff"
         "b",
         u"a" + fffd(1) + u"b"},
        {"a\xc0\xaf"
         "b",
         u"a" + fffd(2) + u"b"},
        {"\xed\xaf\xbf", fffd(3)}, // a lone surrogate as the file's reader gives it
        {"\xe2\x82"
         "b",
         fffd(2) + u"b"},
        {"\xf4\x90\x80\x80", fffd(4)},
        {"\xef\xbb\xbf"
         "a\xef\xbb\xbf",
         u"a\ufeff"}, // only a leading byte-order mark goes
        {"\xf0\x9f\x98\x80\r\n", u"\U0001F600\r\n"},
        {"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressText::shown_form(c.bytes), c.shown) << testing::PrintToString(c.bytes);
}

// The text to save after one edit, where the box holds the pushed text as it shows it.
TEST(AddressText, AnEditKeepsEveryCharacterItDidNotTouch) {
    const struct {
        const char* name;
        std::string pushed;
        std::size_t position, removed;
        std::u16string added;
        std::string saved;
    } cases[] = {
        // "ab\udbff" in the file; x typed after it.
        {"lone high surrogate, x after it", "ab\xed\xaf\xbf", 5, 0, u"x", "ab\xed\xaf\xbfx"},
        // "\udc00ab"; x typed before it.
        {"lone low surrogate, x before it",
         "\xed\xb0\x80"
         "ab",
         0, 0, u"x",
         "x\xed\xb0\x80"
         "ab"},
        // "\udbff\udfff\udfff\udbff": a pair, then two lone halves; x typed at the end.
        {"a pair and two lone halves, x at the end", "\xf4\x8f\xbf\xbf\xed\xbf\xbf\xed\xaf\xbf", 8,
         0, u"x", "\xf4\x8f\xbf\xbf\xed\xbf\xbf\xed\xaf\xbfx"},
        {"x between two lone halves", "\xed\xbf\xbf\xed\xaf\xbf", 3, 0, u"x",
         "\xed\xbf\xbfx\xed\xaf\xbf"},
        {"a stray byte, x right after it", "\xc3\r\n\xa9", 1, 0, u"x", "\xc3x\r\n\xa9"},
        {"every break, x inside",
         "A\r\nB\rC\xe2\x80\xa8"
         "D",
         4, 0, u"x",
         "A\r\nB\rxC\xe2\x80\xa8"
         "D"},
        {"a byte-order mark stays before what is typed at the start",
         "\xef\xbb\xbf"
         "A\r\n",
         0, 0, u"x",
         "\xef\xbb\xbf"
         "xA\r\n"},
        {"the same text typed over a selection",
         "a\xed\xaf\xbf"
         "b",
         0, 5, u"a" + fffd(3) + u"b",
         "a\xed\xaf\xbf"
         "b"},
        // Halves that now meet would read back as one character the box never showed.
        {"a deletion joins a high and a low half", "\xed\xa0\x80x\xed\xb0\x80", 3, 1, u"",
         utf8(fffd(6))},
        {"a deletion joins two bytes into a letter", "\xc3x\xa9", 1, 1, u"", utf8(fffd(2))},
        {"x within a cut sequence", "\xe2\x82", 1, 0, u"x", "\xe2x\x82"},
        {"a deletion joins a cut sequence and a stray byte", "\xe2\x82x\x82", 2, 1, u"",
         "\xe2" + utf8(fffd(2))},
        {"a deletion joins a low and a high half", "\xed\xb0\x80x\xed\xa0\x80", 3, 1, u"",
         "\xed\xb0\x80\xed\xa0\x80"},
        {"a deleted replacement character of a lone half", "a\xed\xaf\xbf", 2, 1, u"",
         "a" + utf8(fffd(2))},
        {"a letter typed between the halves of a pair", "\xf0\x9f\x98\x80", 1, 0, u"x", "?x?"},
    };
    for (const auto& c : cases) {
        AddressText text;
        const std::u16string shown = AddressText::shown_form(c.pushed);
        text.push(c.pushed, shown);
        EXPECT_EQ(text.text(), c.pushed) << c.name;
        ASSERT_TRUE(text.edit(c.position, c.removed, c.added)) << c.name;
        EXPECT_EQ(text.text(), c.saved) << c.name;
    }
}

TEST(AddressText, HalvesTypedOneAtATimeMakeOneCharacter) {
    AddressText text;
    text.push("ab", u"ab");
    ASSERT_TRUE(text.edit(1, 0, u"\xd83d"));
    EXPECT_EQ(text.text(), "a?b");
    ASSERT_TRUE(text.edit(2, 0, u"\xde00"));
    EXPECT_EQ(text.text(), "a\xf0\x9f\x98\x80"
                           "b");
    EXPECT_EQ(text.length(), 4u);
}

TEST(AddressText, BreaksTheBoxAddsAreNotSaved) {
    AddressText text;
    // "a" and four marks shown as "a", two marks, a break, two marks.
    const std::string pushed = "a\xcc\x81\xcc\x81\xcc\x81\xcc\x81";
    const std::u16string shown = u"a\u0301\u0301\u2029\u0301\u0301";
    const std::size_t added[] = {3};
    EXPECT_EQ(text.push(pushed, shown, added), 6u);
    EXPECT_EQ(text.text(), pushed);
    ASSERT_TRUE(text.edit(6, 0, u"x"));
    EXPECT_EQ(text.text(), pushed + "x");
    ASSERT_TRUE(text.edit(3, 1, u"")); // the added break deleted
    EXPECT_EQ(text.text(), pushed + "x");
    ASSERT_TRUE(text.edit(1, 0, u"\u2029")); // a break typed: saved
    EXPECT_EQ(text.text(), "a\n\xcc\x81\xcc\x81\xcc\x81\xcc\x81x");
}

TEST(AddressText, AnEditThatDoesNotFitIsRefused) {
    AddressText text;
    text.push("abc", u"abc");
    EXPECT_FALSE(text.edit(4, 0, u"x"));
    EXPECT_FALSE(text.edit(2, 2, u""));
    EXPECT_TRUE(text.edit(3, 0, u"x"));
    EXPECT_EQ(text.text(), "abcx");
}

// The property, for long runs of random edits over texts that hold every kind of character
// the box shows otherwise than it is held. Each cell of the box's text knows the pushed piece
// it shows, or that it was typed; the edits are the test's own, so it knows which pieces they
// touched. After each edit:
//  - the saved text reads back as the box shows its text (less the breaks the box added, a
//    lone half of a pair as '?');
//  - the pushed bytes of each stretch of pieces no edit touched come back, in order, where
//    the text before them reads back as the box shows what is before them.
class RandomEdits : public testing::TestWithParam<unsigned> {};

struct Piece {
    std::string bytes;
    std::u16string units; // what the box holds for it
};

const std::vector<Piece>& piece_kinds() {
    static const std::vector<Piece> kinds{
        {"a", u"a"},
        {"Z", u"Z"},
        {" ", u" "},
        {"\xc3\xa9", u"\u00e9"},
        {"\xe2\x82\xac", u"\u20ac"},
        {"\xf0\x9f\x98\x80", u"\U0001F600"},
        {"\xef\xbf\xbd", u"\ufffd"}, // a replacement character of its own
        {"\xcc\x81", u"\u0301"},
        {"\r\n", u"\u2029"},
        {"\r", u"\u2029"},
        {"\n", u"\u2029"},
        {"\xe2\x80\xa8", u"\u2028"},
        {"\xe2\x80\xa9", u"\u2029"},
        {"\xef\xb7\x90", u"\u2029"},
        {"\xff", fffd(1)},
        {"\xc3", fffd(1)},
        {"\xa9", fffd(1)},
        {"\xe2\x82", fffd(2)},
        {"\xed\xa0\x80", fffd(3)},
        {"\xed\xb0\x80", fffd(3)},
        {"\xed\xaf\xbf", fffd(3)},
        {"\xf4\x90\x80\x80", fffd(4)},
    };
    return kinds;
}

const std::vector<std::u16string>& typed_kinds() {
    static const std::vector<std::u16string> kinds{
        u"x",      u"\u00e9",    u"\U0001F600", u"\xd83d",       u"\xde00",   u"\u2029",
        u"\u2028", u"two words", fffd(1),       u"\u0301\u0301", u"q\u2029r", u"",
    };
    return kinds;
}

// A pushed piece that joins its neighbour into something else is left out, so each piece
// shows as the table says.
bool reads_alone(const std::string& before, const Piece& piece) {
    return one_break_form(AddressText::shown_form(before + piece.bytes)) ==
           one_break_form(AddressText::shown_form(before)) + one_break_form(piece.units);
}

bool high_form_last(const std::string& s) {
    return s.size() >= 3 && surrogate_form_at(s, s.size() - 3) &&
           static_cast<unsigned char>(s[s.size() - 2]) < 0xB0;
}
bool low_form_first(const std::string& s) {
    return surrogate_form_at(s, 0) && static_cast<unsigned char>(s[1]) >= 0xB0;
}

TEST_P(RandomEdits, SavedTextReadsAsShownAndUntouchedBytesComeBack) {
    std::mt19937 random(GetParam());
    auto pick = [&random](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };

    // The pushed text, piece by piece; some pieces are breaks the box adds, of no bytes.
    struct Pushed {
        std::string bytes;
        std::size_t offset;
        bool added_break;
        bool touched = false;
    };
    std::vector<Pushed> pieces;
    struct Cell {
        char16_t unit;
        int piece; // -1: typed
    };
    std::vector<Cell> cells;
    std::string pushed;
    std::vector<std::size_t> added_breaks;
    const bool bom = pick(3) == 0;
    if (bom)
        pushed = "\xef\xbb\xbf";
    for (int n = 0; n < 300; ++n) {
        Piece piece = piece_kinds()[pick(piece_kinds().size())];
        bool added_break = false;
        if (pick(12) == 0) {
            piece = {"", u"\u2029"};
            added_break = true;
            added_breaks.push_back(cells.size());
        } else if (!reads_alone(pushed, piece) ||
                   (high_form_last(pushed) && low_form_first(piece.bytes))) {
            continue;
        }
        // Bytes that are not UTF-8 show a replacement character each, and each is a piece:
        // an encoded surrogate is one.
        const bool per_byte = !piece.bytes.empty() && !surrogate_form_at(piece.bytes, 0) &&
                              piece.units == fffd(int(piece.bytes.size()));
        for (std::size_t b = 0; per_byte && b < piece.bytes.size(); ++b) {
            pieces.push_back({piece.bytes.substr(b, 1), pushed.size(), false});
            cells.push_back({char16_t(0xFFFD), int(pieces.size()) - 1});
            pushed += piece.bytes[b];
        }
        if (per_byte)
            continue;
        pieces.push_back({piece.bytes, pushed.size(), added_break});
        for (char16_t u : piece.units)
            cells.push_back({u, int(pieces.size()) - 1});
        pushed += piece.bytes;
    }

    AddressText text;
    std::u16string shown;
    for (const Cell& c : cells)
        shown += c.unit;
    ASSERT_EQ(text.push(pushed, shown, added_breaks), shown.size());
    ASSERT_EQ(text.text(), pushed);

    // What the text before cell `end` should read back as.
    auto shown_before = [&](std::size_t end) {
        std::u16string s;
        for (std::size_t i = 0; i < end; ++i) {
            const Cell& c = cells[i];
            if (c.piece >= 0 && pieces[std::size_t(c.piece)].added_break &&
                !pieces[std::size_t(c.piece)].touched)
                continue;
            const bool lone =
                is_surrogate(c.unit) &&
                !(is_high_surrogate(c.unit) && i + 1 < cells.size() &&
                  is_low_surrogate(cells[i + 1].unit)) &&
                !(is_low_surrogate(c.unit) && i > 0 && is_high_surrogate(cells[i - 1].unit));
            s += lone ? u'?' : c.unit;
        }
        return one_break_form(s);
    };

    for (int step = 0; step < 400; ++step) {
        const std::size_t position = pick(cells.size() + 1);
        const std::size_t removed = std::min(pick(6), cells.size() - position);
        std::u16string added = typed_kinds()[pick(typed_kinds().size())];
        if (added.empty() && removed == 0)
            added = u"x";
        // Typed text that begins or ends as the removed text did is an edit of less than
        // the test would count; the box cannot tell the two apart.
        auto same = [](char16_t a, char16_t b) { return a == b || (is_break(a) && is_break(b)); };
        while (removed > 0 && !added.empty() &&
               (same(added.front(), cells[position].unit) ||
                same(added.back(), cells[position + removed - 1].unit)))
            added = typed_kinds()[pick(typed_kinds().size())];
        // What the edit touches: every piece it removes a cell of, and one it cuts in two.
        auto piece_at = [&](std::size_t i) { return i < cells.size() ? cells[i].piece : -1; };
        for (std::size_t i = position; i < position + removed; ++i)
            if (piece_at(i) >= 0)
                pieces[std::size_t(piece_at(i))].touched = true;
        if (position > 0 && piece_at(position - 1) >= 0 &&
            piece_at(position - 1) == piece_at(position + removed))
            pieces[std::size_t(piece_at(position - 1))].touched = true;
        cells.erase(cells.begin() + std::ptrdiff_t(position),
                    cells.begin() + std::ptrdiff_t(position + removed));
        std::vector<Cell> typed;
        for (char16_t u : added)
            typed.push_back({u, -1});
        cells.insert(cells.begin() + std::ptrdiff_t(position), typed.begin(), typed.end());
        // A piece that now meets what follows it and reads together with it otherwise than
        // apart (a CR before a line feed, two bytes that make a letter, the halves of a pair)
        // cannot be kept as it was: both count as touched.
        // What the cells from `from` to `to` should be saved as, as far as the test knows:
        // untouched pieces their bytes, the rest as the box holds it.
        auto saved_bytes = [&](std::size_t from, std::size_t to) {
            std::string out;
            std::u16string typed;
            auto flush = [&] {
                for (std::size_t i = 0; i < typed.size(); ++i) {
                    const bool pair = is_high_surrogate(typed[i]) && i + 1 < typed.size() &&
                                      is_low_surrogate(typed[i + 1]);
                    if (pair)
                        out += utf8(typed.substr(i++, 2));
                    else if (is_surrogate(typed[i]))
                        out += '?';
                    else
                        out += is_break(typed[i]) ? std::string("\n") : utf8(typed.substr(i, 1));
                }
                typed.clear();
            };
            for (std::size_t i = from; i < to; ++i) {
                const int p = cells[i].piece;
                if (p >= 0 && !pieces[std::size_t(p)].touched) {
                    flush();
                    if (i == from || cells[i - 1].piece != p)
                        out += pieces[std::size_t(p)].bytes;
                } else {
                    typed += cells[i].unit;
                }
            }
            flush();
            return out;
        };
        auto gives_nothing = [&](std::size_t i) {
            const int p = piece_at(i);
            return p >= 0 && pieces[std::size_t(p)].added_break && !pieces[std::size_t(p)].touched;
        };
        for (std::size_t seam = position; seam > 0 && seam < cells.size();) {
            std::size_t left_end = seam;
            while (left_end > 0 && gives_nothing(left_end - 1))
                --left_end;
            if (left_end == 0)
                break;
            const int l = piece_at(left_end - 1);
            if (l < 0 || pieces[std::size_t(l)].touched)
                break;
            Pushed& left = pieces[std::size_t(l)];
            std::size_t right_cell = seam;
            while (right_cell < cells.size() && gives_nothing(right_cell))
                ++right_cell;
            const std::string before = (bom ? "\xef\xbb\xbf" : "") + saved_bytes(0, left_end);
            const std::string after = saved_bytes(right_cell, cells.size());
            const int r = piece_at(right_cell);
            const bool neighbours =
                r >= 0 && !pieces[std::size_t(r)].touched &&
                (r == l || left.offset + left.bytes.size() == pieces[std::size_t(r)].offset);
            const bool together =
                read_back(before + after) != read_back(before) + read_back(after) ||
                (high_form_last(before) && low_form_first(after));
            if (neighbours || !together)
                break;
            left.touched = true;
            if (right_cell < cells.size() && piece_at(right_cell) >= 0)
                pieces[std::size_t(piece_at(right_cell))].touched = true;
            seam = left_end - 1;
        }
        std::string what = "step " + std::to_string(step) + ": at " + std::to_string(position) +
                           " " + std::to_string(removed) + " removed for " +
                           testing::PrintToString(added);
        ASSERT_TRUE(text.edit(position, removed, added)) << what;
        ASSERT_EQ(text.length(), cells.size()) << what;

        const std::string& saved = text.text();
        ASSERT_EQ(read_back(saved), shown_before(cells.size())) << what;
        ASSERT_TRUE(!bom || saved.starts_with("\xef\xbb\xbf")) << what;
        // Each stretch of untouched pieces that were neighbours in the pushed text.
        std::size_t from = 0;
        for (std::size_t i = 0; i < cells.size();) {
            const int p = cells[i].piece;
            if (p < 0 || pieces[std::size_t(p)].touched) {
                ++i;
                continue;
            }
            std::size_t end = i;
            int last = p;
            while (end < cells.size() && cells[end].piece >= 0 &&
                   !pieces[std::size_t(cells[end].piece)].touched &&
                   (cells[end].piece == last || cells[end].piece == last + 1)) {
                last = cells[end].piece;
                ++end;
            }
            const Pushed& first_piece = pieces[std::size_t(p)];
            const Pushed& last_piece = pieces[std::size_t(last)];
            const std::string bytes =
                pushed.substr(first_piece.offset,
                              last_piece.offset + last_piece.bytes.size() - first_piece.offset);
            const std::u16string before = shown_before(i);
            std::size_t at = saved.find(bytes, from);
            while (at != std::string::npos && read_back(saved.substr(0, at)) != before)
                at = saved.find(bytes, at + 1);
            ASSERT_NE(at, std::string::npos)
                << what << ": the pushed bytes " << testing::PrintToString(bytes) << " of cells "
                << i << ".." << end << " are not in " << testing::PrintToString(saved);
            from = at + bytes.size();
            i = end;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, testing::Range(1u, 41u));

} // namespace
