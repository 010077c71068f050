#pragma once
// The capture tests' recordings: the config of one at 30 fps into a folder, and the target of a test window
// as the window picker would hand it over once the window manager lists it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

#include "capture/capture_params.h"
#include "desktop/displays.h"

namespace pv::testing {

inline capture::CaptureConfig capture_config(const std::filesystem::path& dir, desktop::CaptureTarget target,
                                             uint32_t width, uint32_t height, uint32_t frame_rate = 30) {
  capture::CaptureConfig c;
  c.output_dir = dir;
  c.target = std::move(target);
  c.frame_rate = frame_rate;
  c.capture_width = width;
  c.capture_height = height;
  return c;
}

// The window manager lists a new window a moment after it maps, later still on a loaded machine: ask again
// until it shows up or the deadline passes.
inline std::optional<records::WindowInfo> listed_window(uint64_t id) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  do {
    if (auto windows = desktop::list_capture_windows()) {
      for (const auto& w : *windows)
        if (w.id == id) return w;
    }
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

inline desktop::WindowTarget window_target(const records::WindowInfo& info) {
  desktop::WindowTarget w;
  w.window_id = info.id;
  w.title = info.title;
  w.x = info.x;
  w.y = info.y;
  w.width = info.width;
  w.height = info.height;
  return w;
}

}  // namespace pv::testing
