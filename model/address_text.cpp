// An address text followed edit by edit: the shown text in UTF-8, position marks to find a
// position's bytes quickly, and the stretches whose pushed bytes differ from what is shown.
#include "address_text.h"

#include "room.h"
#include "utf16.h"
#include "utf8.h"

#include <algorithm>
#include <limits>

namespace posquill {

namespace {

constexpr std::string_view REPLACEMENT = "\xef\xbf\xbd";
constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";

unsigned char byte_at(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

bool is_break_unit(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

bool high_form_at(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && byte_at(s, i) == 0xED && byte_at(s, i + 1) >= 0xA0 &&
           byte_at(s, i + 1) <= 0xAF;
}

bool low_form_at(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && byte_at(s, i) == 0xED && byte_at(s, i + 1) >= 0xB0;
}

char16_t form_unit(std::string_view s, std::size_t i) {
    return static_cast<char16_t>(0xD000 | (byte_at(s, i + 1) & 0x3F) << 6 |
                                 (byte_at(s, i + 2) & 0x3F));
}

// The bytes of the character that starts with `lead` in shown_, and its positions.
std::size_t char_bytes(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
std::size_t char_positions(std::size_t bytes) {
    return bytes == 4 ? 2 : 1;
}

// `units` in UTF-8, a lone surrogate in its three-byte form, each break a line feed; with
// `crlf_as_one`, a CR LF is one. Records in `marked` the byte offset of each unit index listed
// in `marks` (ascending).
void encode(std::u16string_view units, std::string& out, bool crlf_as_one,
            std::span<const std::size_t> marks = {}, std::vector<std::size_t>* marked = nullptr) {
    std::size_t next = 0;
    out.reserve(out.size() + units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        while (marked && next < marks.size() && marks[next] <= i) {
            marked->push_back(out.size());
            ++next;
        }
        // A run of ASCII other than CR and LF goes over as it is: most of a long text.
        const std::size_t run_end =
            next < marks.size() ? std::min(marks[next], units.size()) : units.size();
        std::size_t run = i;
        while (run < run_end && units[run] < 0x80 && units[run] != u'\r' && units[run] != u'\n')
            ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (std::size_t k = i; k < run; ++k)
                out[at + (k - i)] = static_cast<char>(units[k]);
            i = run - 1;
            continue;
        }
        const char16_t c = units[i];
        if (is_break_unit(c)) {
            if (crlf_as_one && c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
                ++i;
            out += '\n';
        } else if (is_high_surrogate(c) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            append_utf8(out, from_surrogates(c, units[i + 1]));
            ++i;
        } else {
            append_utf8(out, c);
        }
    }
}

// The pieces a run of bytes that are not UTF-8 parts into: an encoded surrogate, which the
// file's reader makes of an escaped lone surrogate, else a single byte, as the box shows one
// replacement character for each.
std::size_t odd_piece_length(std::string_view s, std::size_t i) {
    return surrogate_form_at(s, i) ? 3 : 1;
}

// Whether two runs of bytes that are not UTF-8, put side by side, still read as each alone:
// not a character across the seam, and not the halves of a surrogate pair, which the
// settings file would write as one pair and read back as one character.
bool read_apart(std::string_view a, std::string_view b) {
    if (a.size() >= 3 && high_form_at(a, a.size() - 3) && low_form_at(b, 0))
        return false;
    const std::string joined = std::string(a) + std::string(b);
    return AddressText::shown_form(joined) ==
           AddressText::shown_form(a) + AddressText::shown_form(b);
}

} // namespace

std::u16string AddressText::shown_form(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    std::size_t i = bytes.starts_with(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK.size() : 0;
    while (i < bytes.size()) {
        const Utf8Read r = read_utf8(bytes, i);
        if (!r.is_character()) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        if (r.code >= 0x10000) {
            const SurrogatePair pair = to_surrogates(r.code);
            out += pair.high;
            out += pair.low;
        } else {
            out += static_cast<char16_t>(r.code);
        }
        i += r.length;
    }
    return out;
}

std::size_t AddressText::push(std::string bytes, std::u16string_view shown,
                              std::span<const std::size_t> added_breaks) {
    pushed_ = std::move(bytes);
    std::vector<std::size_t> added_bytes;
    rebuild(shown, added_breaks, &added_bytes);
    keep_pushed_bytes(added_bytes);
    return length_;
}

void AddressText::resync(std::u16string_view shown) {
    rebuild(shown, {}, nullptr);
}

void AddressText::rebuild(std::u16string_view shown, std::span<const std::size_t> added_breaks,
                          std::vector<std::size_t>* added_bytes) {
    // Room to grow: the first edits of a huge text then move it within its buffer instead
    // of copying it to a new one.
    shown_ = std::string();
    shown_.reserve(with_room(shown.size()) + 4096);
    encode(shown, shown_, /*crlf_as_one=*/true, added_breaks, added_bytes);
    kept_.clear();
    text_valid_ = false;
    lone_surrogates_ = 0;
    for (std::size_t i = shown_.find('\xED'); i != std::string::npos;
         i = shown_.find('\xED', i + 1))
        lone_surrogates_ += surrogate_form_at(shown_, i);
    length_ = 0;
    advance(0, length_, std::numeric_limits<std::size_t>::max());
    marks_.assign(1, Mark{0, 0});
    lay_marks_after(0);
}

// Walks the pushed bytes beside what the box shows for them. Where they agree nothing is
// kept; a break is one line feed shown; bytes that are not UTF-8 show a replacement
// character each; a character nothing shows for (a leading byte-order mark) is kept at its
// place, and so is a break the box added, for nothing. A text the walk cannot follow to the
// end keeps nothing: an edit then gives what is shown.
void AddressText::keep_pushed_bytes(std::span<const std::size_t> added_bytes) {
    kept_.clear();
    text_valid_ = false;
    const std::string_view from = pushed_;
    const std::string_view shown = shown_;
    std::size_t i = 0, j = 0, next_added = 0;
    auto keep = [&](std::size_t length, std::size_t shown_length, bool odd = false) {
        kept_.push_back({j, shown_length, i, length, odd});
        i += length;
        j += shown_length;
    };
    // A leading byte-order mark, which nothing shows, is kept ahead of all else.
    if (from.starts_with(BYTE_ORDER_MARK) && !shown.starts_with(BYTE_ORDER_MARK))
        keep(BYTE_ORDER_MARK.size(), 0);
    for (;;) {
        if (next_added < added_bytes.size() && added_bytes[next_added] == j && j < shown.size() &&
            shown[j] == '\n') {
            keep(0, 1);
            ++next_added;
            continue;
        }
        if (i >= from.size())
            break;
        const auto c = byte_at(from, i);
        if (c < 0x80 && c != '\r' && j < shown.size() && shown[j] == from[i]) {
            ++i, ++j;
            continue;
        }
        const Utf8Read r = read_utf8(from, i);
        if (r.is_character()) {
            const std::size_t n = r.length;
            const std::string_view ch = from.substr(i, n);
            const bool is_break = ch == "\r" || ch == "\n" || ch == "\xe2\x80\xa8" ||
                                  ch == "\xe2\x80\xa9" || ch == "\xef\xb7\x90" ||
                                  ch == "\xef\xb7\x91";
            if (is_break && j < shown.size() && shown[j] == '\n')
                keep(from.substr(i, 2) == "\r\n" ? 2 : n, 1);
            else if (!is_break && shown.substr(j, n) == ch)
                i += n, j += n;
            else
                keep(n, 0);
            continue;
        }
        // Kept piece by piece, so an edit within a run leaves the pieces it did not touch.
        const std::size_t piece = odd_piece_length(from, i);
        std::size_t matched = 0;
        while (matched < piece &&
               shown.substr(j + matched * REPLACEMENT.size(), REPLACEMENT.size()) == REPLACEMENT)
            ++matched;
        if (matched != piece)
            break;
        keep(piece, piece * REPLACEMENT.size(), true);
    }
    if (i != from.size() || j != shown.size() || next_added != added_bytes.size())
        kept_.clear();
}

const std::string& AddressText::text() {
    if (kept_.empty() && lone_surrogates_ == 0)
        return shown_;
    if (text_valid_)
        return text_;
    text_.clear();
    text_.reserve(with_room(shown_.size()));
    // A lone surrogate the box holds goes as the box's own conversion gives it.
    auto append_shown = [this](std::size_t from, std::size_t to) {
        if (lone_surrogates_ == 0) {
            text_.append(shown_, from, to - from);
            return;
        }
        for (std::size_t i = from; i < to;) {
            const std::size_t form = shown_.find('\xED', i);
            const std::size_t stop = std::min(form, to);
            text_.append(shown_, i, stop - i);
            i = stop;
            if (i < to) {
                const bool lone = surrogate_form_at(shown_, i);
                text_ += lone ? std::string_view("?") : std::string_view(shown_).substr(i, 3);
                i += 3;
            }
        }
    };
    std::size_t at = 0;
    for (const Kept& k : kept_) {
        append_shown(at, k.byte);
        text_.append(pushed_, k.pushed, k.length);
        at = k.byte + k.shown;
    }
    append_shown(at, shown_.size());
    text_valid_ = true;
    return text_;
}

std::size_t AddressText::advance(std::size_t byte, std::size_t& position, std::size_t to) const {
    const std::size_t n = shown_.size();
    while (position < to && byte < n) {
        const std::size_t bytes = char_bytes(byte_at(shown_, byte));
        byte += bytes;
        position += char_positions(bytes);
    }
    return std::min(byte, n);
}

// The byte offset of the character at `position`, or of the pair `position` falls within;
// `reached` is that character's position.
std::size_t AddressText::byte_of(std::size_t position, std::size_t& reached) const {
    auto it = std::upper_bound(marks_.begin(), marks_.end(), position,
                               [](std::size_t p, const Mark& m) { return p < m.position; });
    --it; // the first mark is at position 0
    reached = it->position;
    std::size_t byte = it->byte;
    while (reached < position && byte < shown_.size()) {
        const std::size_t bytes = char_bytes(byte_at(shown_, byte));
        if (reached + char_positions(bytes) > position)
            break;
        byte += bytes;
        reached += char_positions(bytes);
    }
    return byte;
}

void AddressText::lay_marks_after(std::size_t first) {
    const std::size_t until = first + 1 < marks_.size() ? marks_[first + 1].position : length_;
    std::vector<Mark> laid;
    Mark at = marks_[first];
    while (at.position + MARK_STEP < until) {
        at.byte = advance(at.byte, at.position, at.position + MARK_STEP);
        if (at.position >= until)
            break;
        laid.push_back(at);
    }
    marks_.insert(marks_.begin() + static_cast<std::ptrdiff_t>(first) + 1, laid.begin(),
                  laid.end());
}

bool AddressText::edit(std::size_t position, std::size_t removed, std::u16string_view added) {
    if (position > length_ || removed > length_ - position)
        return false;
    // The edit is widened to whole characters, and to a lone half of a surrogate pair on
    // either side, so that halves that meet make one character as the box shows them.
    std::size_t at = 0, end = 0;
    std::size_t begin = byte_of(position, at);
    std::size_t stop = byte_of(position + removed, end);
    std::u16string units;
    if (at < position) {
        // Within a pair: its high half stays before what comes.
        units += to_surrogates(read_utf8(shown_, begin).code).high;
    } else if (begin >= 3 && high_form_at(shown_, begin - 3)) {
        begin -= 3;
        at -= 1;
        units += form_unit(shown_, begin);
    }
    units += added;
    if (end < position + removed) {
        units += to_surrogates(read_utf8(shown_, stop).code).low;
        stop += 4;
        end += 2;
    } else if (low_form_at(shown_, stop)) {
        units += form_unit(shown_, stop);
        stop += 3;
        end += 1;
    }
    std::string bytes;
    encode(units, bytes, /*crlf_as_one=*/false);
    std::size_t come = 0;
    for (std::size_t i = 0; i < bytes.size(); i += char_bytes(byte_at(bytes, i)))
        come += char_positions(char_bytes(byte_at(bytes, i)));
    const std::size_t gone = end - at;

    for (std::size_t i = begin; i < stop; i += char_bytes(byte_at(shown_, i)))
        lone_surrogates_ -= surrogate_form_at(shown_, i);
    for (std::size_t i = 0; i < bytes.size(); i += char_bytes(byte_at(bytes, i)))
        lone_surrogates_ += surrogate_form_at(bytes, i);
    follow_kept(begin, stop, bytes);
    shown_.replace(begin, stop - begin, bytes);
    if (seam_)
        mend_seam(*seam_);
    length_ = length_ - gone + come;

    // Marks inside the replaced span go; those after it move with the text.
    auto after_start =
        std::upper_bound(marks_.begin(), marks_.end(), at,
                         [](std::size_t p, const Mark& m) { return p < m.position; });
    auto after_span = std::lower_bound(after_start, marks_.end(), at + gone,
                                       [](const Mark& m, std::size_t p) { return m.position < p; });
    for (auto m = after_span; m != marks_.end(); ++m) {
        m->position = m->position - gone + come;
        m->byte = m->byte - (stop - begin) + bytes.size();
    }
    const auto kept = marks_.erase(after_start, after_span);
    lay_marks_after(static_cast<std::size_t>(kept - marks_.begin()) - 1);
    return true;
}

// The box may report a span wider than what changed (a whole selection typed over with the
// same text, the halves of a pair taken in above), so only the bytes that differ count as
// edited.
void AddressText::follow_kept(std::size_t begin, std::size_t end, std::string_view after) {
    text_valid_ = false;
    seam_.reset();
    if (kept_.empty())
        return;
    const std::string_view before = std::string_view(shown_).substr(begin, end - begin);
    std::size_t same_start = 0;
    while (same_start < before.size() && same_start < after.size() &&
           before[same_start] == after[same_start])
        ++same_start;
    std::size_t same_end = 0;
    while (same_end < before.size() - same_start && same_end < after.size() - same_start &&
           before[before.size() - 1 - same_end] == after[after.size() - 1 - same_end])
        ++same_end;
    // Whole characters only: a character that changed counts as edited from its first byte.
    const auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    while (same_start > 0 && same_start < before.size() && continuation(before[same_start]))
        --same_start;
    while (same_end > 0 && continuation(before[before.size() - same_end]))
        --same_end;
    const std::size_t from = begin + same_start;
    const std::size_t to = end - same_end;
    // Kept bytes wholly before the edit stay; a place kept for a character nothing shows
    // for stays before what is typed there. Those wholly after it move with the text.
    const auto edited = [from, to](const Kept& k) {
        return k.byte < to && k.byte + k.shown > from;
    };
    const auto moved = std::find_if(kept_.begin(), kept_.end(),
                                    [from](const Kept& k) { return k.byte + k.shown >= from; });
    auto out = moved;
    for (auto k = moved; k != kept_.end(); ++k) {
        if (edited(*k))
            continue;
        if (k->byte >= to && !(k->shown == 0 && k->byte == from))
            k->byte = k->byte + after.size() - before.size();
        *out++ = *k;
    }
    kept_.erase(out, kept_.end());

    seam_ = from;
    seam_closed_ = after.size() - same_start - same_end == 0;
}

// Where an edit starts, the saved bytes on either side may read together as what the box
// never showed: a kept CR before a line feed as one break, or, where nothing new came
// between them, two runs of bytes that are not UTF-8 as a character. Those kept bytes go, and
// the box's own text is saved for them.
void AddressText::mend_seam(std::size_t seam) {
    const std::string_view pushed = pushed_;
    auto bytes_of = [pushed](const Kept& k) { return pushed.substr(k.pushed, k.length); };
    auto right = std::find_if(kept_.begin(), kept_.end(),
                              [seam](const Kept& k) { return k.byte >= seam && k.shown > 0; });
    auto left = right;
    bool erased = false;
    // What follows in the saved bytes, past breaks the box added, which give none.
    std::size_t next = seam;
    while (right != kept_.end() && right->byte == next && right->length == 0)
        next = right++->byte + 1;
    const bool right_kept = right != kept_.end() && right->byte == next;
    const bool line_feed_next = right_kept ? bytes_of(*right).starts_with('\n')
                                           : next < shown_.size() && shown_[next] == '\n';
    for (;;) {
        // Breaks the box added give no bytes: the bytes before them meet what follows.
        while (left != kept_.begin() && std::prev(left)->byte + std::prev(left)->shown == seam &&
               std::prev(left)->length == 0 && std::prev(left)->shown > 0) {
            --left;
            seam = left->byte;
        }
        if (left == kept_.begin())
            return;
        const auto before = std::prev(left);
        if (before->byte + before->shown != seam || before->shown == 0)
            return;
        if (bytes_of(*before) != "\r")
            break;
        if (!line_feed_next)
            return;
        // The CR goes as the line feed it shows, which may meet a kept CR before it.
        seam = before->byte;
        left = kept_.erase(before);
        erased = true;
    }
    if (erased)
        return;
    const auto before = std::prev(left);
    if (!seam_closed_ || !before->odd || !right_kept || !right->odd ||
        before->pushed + before->length == right->pushed)
        return;
    // The bytes next to the seam on either side, as many as a character can be long.
    std::string left_bytes, right_bytes;
    for (auto k = std::next(before); k != kept_.begin() && left_bytes.size() < 4;) {
        --k;
        if (!k->odd || k->byte + k->shown != (k == before ? seam : std::next(k)->byte))
            break;
        left_bytes.insert(0, bytes_of(*k));
    }
    for (auto k = right; k != kept_.end() && right_bytes.size() < 4; ++k) {
        if (!k->odd || (k != right && std::prev(k)->byte + std::prev(k)->shown != k->byte))
            break;
        right_bytes += bytes_of(*k);
    }
    if (!read_apart(left_bytes, right_bytes)) {
        kept_.erase(right); // first: `before` stays valid
        kept_.erase(before);
    }
}

} // namespace posquill
