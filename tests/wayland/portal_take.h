#pragma once
// What the Wayland take tests share: waiting for a take's first frame or its failure, and the take's log.

#include <chrono>
#include <optional>
#include <string>

#include "capture/capture_harness.h"
#include "media/log_capture.h"

namespace pv::testing {

// Waits for the take's first frame; on a failure or when the limit passes, what went wrong.
inline std::optional<std::string> first_frame_or_failure(Recording& recording, std::chrono::seconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!recording.wait_first_frame(100ms)) {
    if (recording.wait_failure(0ms) || std::chrono::steady_clock::now() >= deadline) {
      auto outcome = recording.stop();
      return outcome ? std::string("no first frame in time") : outcome.error().to_string();
    }
  }
  return std::nullopt;
}

inline std::string log_text(const LogCapture& log) {
  std::string text;
  for (const std::string& line : log.lines()) text += line + "\n";
  return text;
}

}  // namespace pv::testing
