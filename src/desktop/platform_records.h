#pragma once
// The shared records the platform layer hands upwards (displays, windows, frame samples, input events),
// named in this layer's namespace.

#include "records/recording.h"

namespace pv::pal {

using records::CursorType;
using records::DisplayInfo;
using records::FrameEvent;
using records::InputEvent;
using records::InputEventType;
using records::KeyDown;
using records::KeyUp;
using records::LeftClick;
using records::RightClick;
using records::WindowInfo;

}  // namespace pv::pal
