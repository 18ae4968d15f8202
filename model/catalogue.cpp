// The catalogue lookup.
#include "catalogue.h"

namespace posquill {

const Envelope* find_envelope(std::string_view label) {
    for (const Envelope& env : ENVELOPES)
        if (env.label == label)
            return &env;
    return nullptr;
}

} // namespace posquill
