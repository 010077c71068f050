#pragma once
// A still picture of part of the screen, taken once the windows there have settled: the selection overlays
// show it under their page where no compositing manager can show the desktop through them.
//
// Threads: any thread; each call opens its own X connection.

#include <chrono>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "os/display/display.h"

namespace pv::os::capture {

struct StillImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;  // rows of width * 4 bytes, top row first; the fourth byte is not alpha
};

struct SettleLimits {
  std::chrono::milliseconds unmap_limit{2000};   // how long the hidden window may take to leave the screen
  std::chrono::milliseconds quiet{40};           // no drawing for this long counts as settled
  std::chrono::milliseconds settle_limit{1000};  // a screen that keeps changing is taken as it is then
};

// Waits until the top-level X window `hidden` (and the window manager's frame around it) is unmapped, then
// grabs `rect` of the screen once nothing was drawn for `quiet`: the windows beneath have repainted the area
// the hidden window uncovered.
Result<StillImage> grab_after_unmap(uint64_t hidden, const ScreenRect& rect, const SettleLimits& limits = {});

}  // namespace pv::os::capture
