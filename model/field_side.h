// Which address something belongs to, from the block's fields to the preview's items and the
// canvas's drop signal.
#pragma once

namespace posquill {

// The font belongs to neither address.
enum class FieldSide { from, to, none };

} // namespace posquill
