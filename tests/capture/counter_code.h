#pragma once
// The frame counter that capture_counter_window shows and the tests read back from decoded frames: each band
// of the window holds the counter's bits as a row of squares, white for 1 and black for 0, least significant
// bit on the left. One band is drawn with core X requests, one with XRender, one in small squares (a change as
// small as a clock's text).

#include <cstdint>
#include <optional>
#include <vector>

namespace pv::testing {

inline constexpr int kCounterBits = 16;

struct CounterBand {
  int x, y;    // top-left corner inside the window
  int square;  // side of one bit's square
};

// Large bands of core X and XRender drawing, then a small one.
inline constexpr CounterBand kCounterBands[] = {{8, 8, 24}, {8, 48, 24}, {8, 88, 12}};
inline constexpr int kCounterBandCount = 3;
inline constexpr int kCounterWindowWidth = 8 + kCounterBits * 24 + 8;
inline constexpr int kCounterWindowHeight = 108;

// The counter a band shows in a grey image (one byte a pixel, rows of `pitch` bytes, the window's top-left at
// origin_x, origin_y); nothing when a square is neither clearly white nor clearly black.
inline std::optional<uint32_t> read_counter(const std::vector<uint8_t>& grey, size_t pitch, int origin_x, int origin_y,
                                            const CounterBand& band) {
  uint32_t value = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const size_t x = static_cast<size_t>(origin_x + band.x + bit * band.square + band.square / 2);
    const size_t y = static_cast<size_t>(origin_y + band.y + band.square / 2);
    const size_t at = y * pitch + x;
    if (at >= grey.size()) return std::nullopt;
    const int level = grey[at];
    if (level > 170) {
      value |= 1u << bit;
    } else if (level >= 85) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace pv::testing
