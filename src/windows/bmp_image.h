#pragma once
// A BGRA picture as a BMP file (32 bits a pixel, top row first, opaque): no compression, so a full-screen
// picture is ready for the page at once. Pure; any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace pv::windows {

// `bgra` holds width * height pixels, rows of width * 4 bytes; its fourth bytes are ignored.
std::string encode_bmp(uint32_t width, uint32_t height, const std::vector<uint8_t>& bgra);

}  // namespace pv::windows
