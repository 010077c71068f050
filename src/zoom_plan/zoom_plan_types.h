#pragma once
// The shared records that the automatic zoom planner reads (the recording's metadata with its events) and
// answers (the zoom document), under the planner's namespace.

#include <variant>

#include "records/project.h"
#include "records/recording.h"

namespace pv::zoom {

using records::CameraPathSample;
using records::FrameEvent;
using records::InputEvent;
using records::InputEventType;
using records::RecordingMetadata;
using records::ZoomDocument;
using records::ZoomSegment;
using records::ZoomSegmentSource;

// Zooms follow button presses, left or right; releases, moves, scrolls and keys do not start one.
inline bool is_click(const InputEvent& event) {
  return std::holds_alternative<records::LeftClick>(event.event_type) ||
         std::holds_alternative<records::RightClick>(event.event_type);
}

}  // namespace pv::zoom
