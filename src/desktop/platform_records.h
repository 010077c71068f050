#pragma once
// The shared records the desktop hands upwards (displays, windows, the cursor's shape), named in its
// namespace.

#include "records/recording.h"

namespace pv::desktop {

using records::CursorType;
using records::DisplayInfo;
using records::WindowInfo;

}  // namespace pv::desktop
