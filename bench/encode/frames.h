#pragma once
// Screen-like 1080p test frames for the media benchmarks: a still desktop with windows, text-like rows and a
// moving window, so the encoder sees the mix of static and changing content a recording has.

#include <cstdint>
#include <cstring>

namespace pv::bench {

inline void paint_screen_frame(uint8_t* px, size_t pitch, uint32_t w, uint32_t h, uint32_t index) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = px + y * pitch;
    for (uint32_t x = 0; x < w; ++x) {
      row[x * 4 + 0] = static_cast<uint8_t>(90 + x * 60 / w);
      row[x * 4 + 1] = static_cast<uint8_t>(60 + y * 60 / h);
      row[x * 4 + 2] = 40;
      row[x * 4 + 3] = 255;
    }
  }
  // Windows with "text": rows of short dark runs on a light background.
  const uint32_t offset = index * 12 % (w / 2);
  struct Win {
    uint32_t x, y, ww, wh;
  } wins[] = {{100, 80, 900, 700}, {1000, 200, 800, 600}, {200 + offset, 500, 700, 450}};
  for (const auto& win : wins) {
    for (uint32_t y = win.y; y < win.y + win.wh && y < h; ++y) {
      uint8_t* row = px + y * pitch;
      bool text_row = (y - win.y) % 18 < 11 && y > win.y + 30;
      for (uint32_t x = win.x; x < win.x + win.ww && x < w; ++x) {
        uint8_t v = 240;
        if (y < win.y + 30)
          v = 200;
        else if (text_row && (next() >> 28) < 7)
          v = 30;
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = v;
      }
    }
  }
}

}  // namespace pv::bench
