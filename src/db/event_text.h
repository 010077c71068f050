#pragma once
// The texts by which events.db stores an input event's kind and a frame's cursor shape, and their lenient
// reading: a text that matches no kind still reads as an event, so a damaged or newer row never fails a load.
// Pure functions; any thread.

#include <string>
#include <string_view>

#include "records/recording.h"

namespace pv::db {

// "MouseMove", "LeftClick", ..., "Scroll:1.5:-2", "KeyDown:4", "KeyUp:225".
std::string event_type_text(const records::InputEventType& type);
// The kind of a stored text; anything unknown reads as MouseMove.
records::InputEventType parse_event_type(std::string_view text);

// "arrow", "hand", "ibeam".
std::string_view cursor_type_text(records::CursorType type);
// Exactly "hand" or "ibeam" give those shapes; every other text gives arrow.
records::CursorType parse_cursor_type(std::string_view text);

// A double in plain decimal notation, never with an exponent, as the shortest text that reads back to the same
// value; an integral value has no decimal point (3.0 is "3").
std::string plain_decimal(double value);

}  // namespace pv::db
