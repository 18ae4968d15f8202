// An address text as a text box shows it, beside the bytes it was given: the box reports each
// edit as (position, removed, added), and the text to save keeps the given bytes of
// everything the edits did not touch, also where the box shows them otherwise (a CR LF, a
// separator, bytes that are not UTF-8, a lone surrogate as the settings file's reader gives
// it). The box's own toolkit stays outside; positions count UTF-16 code units, as the box's
// document does.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace posquill {

class AddressText {
  public:
    // What a box shows for `bytes`: a leading byte-order mark as nothing and each byte that
    // is not part of a well-formed character (a surrogate's form included) as U+FFFD.
    static std::u16string shown_form(std::string_view bytes);

    // The box now holds `shown` for `bytes` (any line break character, CR LF as one break),
    // with a break the bytes do not have before each position of `added_breaks` (ascending
    // indices into `shown`, each at such a break). Returns the box's length in positions.
    std::size_t push(std::string bytes, std::u16string_view shown,
                     std::span<const std::size_t> added_breaks = {});
    // The box holds `shown`, which this text lost step with: what it shows is saved from now.
    void resync(std::u16string_view shown);

    // `removed` positions at `position` were replaced by `added`. False if the edit does not
    // fit the text as followed so far (then resync).
    bool edit(std::size_t position, std::size_t removed, std::u16string_view added);

    // The length in positions.
    std::size_t length() const { return length_; }
    const std::string& pushed() const { return pushed_; }
    // The text to save: what the box shows, breaks as line feeds, a lone surrogate the box
    // holds as '?', with the pushed bytes of every character no edit touched and nothing for
    // the breaks the box added.
    const std::string& text();

  private:
    // A document position with its byte offset in shown_, on a character boundary.
    struct Mark {
        std::size_t position;
        std::size_t byte;
    };
    // The `shown` bytes at `byte` in shown_ stand for the `length` bytes at `pushed` in
    // pushed_: a CR LF shows as one line feed, a byte that is not UTF-8 as a replacement
    // character, a leading byte-order mark as nothing, an added break for nothing.
    struct Kept {
        std::size_t byte;
        std::size_t shown;
        std::size_t pushed;
        std::size_t length;
        bool odd; // bytes that are not UTF-8
    };

    void rebuild(std::u16string_view shown, std::span<const std::size_t> added_breaks,
                 std::vector<std::size_t>* added_bytes);
    void keep_pushed_bytes(std::span<const std::size_t> added_bytes);
    void follow_kept(std::size_t begin, std::size_t end, std::string_view bytes);
    void mend_seam(std::size_t seam);
    std::size_t byte_of(std::size_t position, std::size_t& reached) const;
    std::size_t advance(std::size_t byte, std::size_t& position, std::size_t to) const;
    void lay_marks_after(std::size_t first);

    // Marks lie about this many positions apart, so finding the byte offset of a position
    // walks at most about as many bytes.
    static constexpr std::size_t MARK_STEP = 2048;

    std::string pushed_;
    // What the box holds, breaks as line feeds, in UTF-8 where a lone surrogate has its
    // three-byte form: each character is exactly the positions the box counts for it.
    std::string shown_;
    std::size_t length_ = 0;
    std::size_t lone_surrogates_ = 0; // in shown_
    std::vector<Mark> marks_;         // sorted, the first at position 0
    std::vector<Kept> kept_;          // sorted, none overlapping
    std::string text_;                // shown_ with the kept bytes put back
    bool text_valid_ = false;
    std::optional<std::size_t> seam_; // where the last edit began in shown_
    bool seam_closed_ = false;        // and that it put nothing new there
};

} // namespace posquill
