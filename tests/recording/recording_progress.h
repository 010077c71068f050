#pragma once
// How far a running recording has got, read beside it without changing it. Tests wait on these instead of
// sleeping: on a busy machine the encoder can take longer than real time to write a second of frames.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "os/process/process.h"

namespace pv::testing {

// Frame samples in the events store a recording is writing (0 while it has none).
inline int frame_rows(const std::filesystem::path& store) {
  if (!std::filesystem::exists(store)) return 0;
  auto r = os::run({"sqlite3", "-readonly", store.string(), "SELECT count(*) FROM frame_events"});
  if (!r || !r->status.success()) return 0;
  try {
    return std::stoi(r->stdout_text);
  } catch (const std::exception&) {
    return 0;
  }
}

// Waits until the recording in `folder` has more than `frames` frame samples; false after `limit`.
inline bool wait_for_frames(const std::filesystem::path& folder, int frames,
                            std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (frame_rows(folder / "events.db") <= frames) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace pv::testing
