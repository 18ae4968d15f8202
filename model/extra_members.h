// What the further members of a block or the record are made of: JSON values under their
// keys, in file order. Only the settings file's code includes this.
#pragma once

#include "block.h"
#include "json_text.h"

namespace posquill {

struct ExtraMembers {
    detail::Members list; // keys unique

    bool operator==(const ExtraMembers&) const = default;
};

// The members as one JSON object, in their order.
detail::Json extra_json(const Extra& extra);

} // namespace posquill
