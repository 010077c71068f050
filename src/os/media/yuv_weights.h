#pragma once
// The BT.709 weights of the BGRA to YUV conversion in 1/32768, as bgra_to_yuv.cpp picks them for the range.

namespace pv::os::media {

struct YuvWeights {
  int yr, yg, yb, y_offset;
  int ur, ug, ub, vr, vg, vb;
};

}  // namespace pv::os::media
