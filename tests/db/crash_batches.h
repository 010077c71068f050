#pragma once
// The batches the crash test's child writes: batch N holds events with times N*1000+i and frames with indices
// N*frames+i, so the parent can tell which batches are in the file and whether any is there only in part.

#include <cstdint>
#include <vector>

#include "records/recording.h"

namespace pv::db::crash_test {

inline constexpr uint64_t events_per_batch = 20;
inline constexpr uint64_t frames_per_batch = 100;
inline constexpr uint64_t batches_per_session_row = 40;

inline std::vector<records::InputEvent> batch_events(uint64_t batch) {
  std::vector<records::InputEvent> events;
  for (uint64_t i = 0; i < events_per_batch; ++i) {
    records::InputEvent event;
    event.timestamp_ns = batch * 1000 + i;
    event.mouse_x = static_cast<double>(i);
    event.event_type = records::KeyDown{static_cast<uint16_t>(i)};
    events.push_back(event);
  }
  return events;
}

inline std::vector<records::FrameEvent> batch_frames(uint64_t batch) {
  std::vector<records::FrameEvent> frames;
  for (uint64_t i = 0; i < frames_per_batch; ++i) {
    frames.push_back(records::FrameEvent{batch * frames_per_batch + i, static_cast<double>(i), 0.5, {}});
  }
  return frames;
}

}  // namespace pv::db::crash_test
