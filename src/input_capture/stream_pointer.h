#pragma once
// The pointer's desktop position as the running take's screen-cast stream last reported it (its cursor
// metadata). On Wayland the input devices give clicks but no position, so a click is placed where the stream
// last saw the pointer.
//
// Threads: written by the stream's thread, read by the input poller's; one take at a time.

#include <optional>

#include "os/input/input.h"

namespace pv::input_capture {

void publish_stream_pointer(os::PointerPosition position);
// Nothing before the take's stream has reported a position.
std::optional<os::PointerPosition> last_stream_pointer();
// At the start of a take, so that none of the one before is taken for its own.
void forget_stream_pointer();

}  // namespace pv::input_capture
