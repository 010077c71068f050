#pragma once
// The shape of the shown cursor, reduced to the three the export can redraw.

#include <string_view>

#include "desktop/platform_records.h"
#include "os/input/input.h"

namespace pv::desktop {

// Cursor theme names (X core and freedesktop names) -> shape: the pointing hand for links, the text beam for
// text, the arrow for everything else.
CursorType cursor_type_for_name(std::string_view name);

// The shape shown now; the arrow when the cursor cannot be read.
CursorType current_cursor_shape(os::InputDevice& device);

}  // namespace pv::desktop
