// For any bytes: loading never crashes, what it loads saves, loads and saves again to the
// same bytes, and the save's check for a readable file agrees with the reader. Where nlohmann's
// reader accepts the text, the settings reader accepts it too and reads the same value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json_text.h"
#include "settings_file.h"

namespace {

using Json = nlohmann::ordered_json;

// Equal, apart from the values the settings reader keeps in its own form: a number beyond
// the double range (null) and an integer beyond 64 bits (its digits).
bool same(const Json& theirs, const Json& ours) {
    if (ours.is_null() && theirs.is_number_float() && !std::isfinite(theirs.get<double>()))
        return true;
    if (posquill::detail::big_integer_digits(ours))
        return theirs.is_number();
    // nlohmann reads a non-negative integer as unsigned; the settings reader as signed.
    if (theirs.is_number_integer() && ours.is_number_integer())
        return theirs == ours;
    if (theirs.type() != ours.type())
        return false;
    if (theirs.is_object() || theirs.is_array()) {
        if (theirs.size() != ours.size())
            return false;
        auto a = theirs.items().begin();
        auto b = ours.items().begin();
        for (; a != theirs.items().end(); ++a, ++b)
            if ((theirs.is_object() && a.key() != b.key()) || !same(a.value(), b.value()))
                return false;
        return true;
    }
    return theirs == ours;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const posquill::Settings loaded = posquill::parse_settings(text);
    const std::string first = posquill::settings_to_text(loaded);
    const posquill::Settings again = posquill::parse_settings(first);
    if (!(again == loaded))
        std::abort();
    if (posquill::settings_to_text(again) != first)
        std::abort();
    // The check a save makes of the file it replaces agrees with the reader.
    const auto read = posquill::detail::parse_json(text);
    if (posquill::detail::is_json_object(text) != (read && read->is_object()))
        std::abort();

    // nlohmann skips a byte-order mark, stops at a NUL byte and knows no depth limit; none of
    // these counts here.
    const auto brackets =
        std::count_if(text.begin(), text.end(), [](char c) { return c == '[' || c == '{'; });
    if (!text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos &&
        brackets < posquill::detail::MAX_DEPTH && Json::accept(text)) {
        const auto ours = posquill::detail::parse_json(text);
        if (!ours || !same(Json::parse(text), *ours))
            std::abort();
    }
    return 0;
}
