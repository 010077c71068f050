#pragma once
// The settings of a session that a test starts by hand: display 1 at the given size, no audio, no cursor.

#include <cstdint>
#include <filesystem>

#include "capture/capture_params.h"

namespace pv::recorder::testing {

inline capture::RecordingSettings display_settings(std::filesystem::path folder, uint32_t width, uint32_t height,
                                                   uint32_t frame_rate) {
  capture::RecordingSettings settings;
  settings.output_dir = std::move(folder);
  settings.target = desktop::DisplayTarget{1};
  settings.frame_rate = frame_rate;
  settings.capture_width = width;
  settings.capture_height = height;
  settings.display_id = 1;
  return settings;
}

}  // namespace pv::recorder::testing
