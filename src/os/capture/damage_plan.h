#pragma once
// Which parts of a monitor to read back after the server reported changes: the changed rectangles of the root
// window, clipped to the monitor and moved into its coordinates. Each read is a round trip, so many small
// rectangles, or ones that cover most of the monitor, become one read of the area that holds them all.
//
// Pure; the X reads live in core_image.h.

#include <cstdint>
#include <span>
#include <vector>

#include "os/display/display.h"

namespace pv::os::capture {

// More rectangles than this are read as their bounding box.
inline constexpr size_t max_damage_reads = 16;
// Rectangles that together cover this share of their bounding box or more are read as the box.
inline constexpr double merge_coverage = 0.5;

// `damaged` in root coordinates; the result in coordinates of `output` (0, 0 is its top-left corner), inside
// it, without empty rectangles. Empty when nothing of the monitor changed.
std::vector<ScreenRect> plan_damage_reads(std::span<const ScreenRect> damaged, const ScreenRect& output);
// The same into `reads` (emptied first), whose storage a caller at the display's rate keeps from frame to frame.
void plan_damage_reads(std::span<const ScreenRect> damaged, const ScreenRect& output, std::vector<ScreenRect>& reads);

}  // namespace pv::os::capture
