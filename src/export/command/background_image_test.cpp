#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/base64.h"
#include "export/command/background_image.h"
#include "media/log_capture.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"

namespace fs = std::filesystem;
using pv::export_command::decode_background_image;

namespace {

std::string base64(const std::string& bytes) { return pv::encode_base64(bytes); }

std::string image_file(const fs::path& dir, const std::string& name, const std::string& size) {
  auto out = pv::os::run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=" + size,
                          "-frames:v", "1", (dir / name).string()});
  EXPECT_TRUE(out && out->status.success()) << name << (out ? out->stderr_text : out.error().to_string());
  std::ifstream in(dir / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG signature and header that claim a size, with no pixel data behind them.
std::string png_header(uint32_t w, uint32_t h) {
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    for (int k = 3; k >= 0; --k) s += static_cast<char>(v >> (8 * k) & 0xFF);
  }
  s += std::string("\x08\x06\x00\x00\x00", 5);
  s += std::string(4, '\0');  // CRC, not checked before the size
  return s;
}

}  // namespace

TEST(BackgroundImage, EveryFormatByItsContent) {
  pv::os::ScopedTempDir dir("pv-wallpaper");
  for (const char* name : {"w.png", "w.jpg", "w.gif", "w.bmp", "w.webp"}) {
    SCOPED_TRACE(name);
    pv::testing::LogCapture log;
    auto image =
        decode_background_image("data:application/octet-stream;base64," + base64(image_file(dir.path, name, "6x4")));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 6u);
    EXPECT_EQ(image->height, 4u);
    ASSERT_EQ(image->pixels.size(), 96u);
    EXPECT_GT(image->pixels[0], 200);
    EXPECT_LT(image->pixels[1], 60);
    EXPECT_EQ(image->pixels[3], 255);
    EXPECT_TRUE(log.contains("info Successfully decoded background image: 6x4"));
  }
  // Without a comma the whole text is the payload.
  auto bare = decode_background_image(base64(image_file(dir.path, "bare.png", "2x2")));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->width, 2u);
}

TEST(BackgroundImage, RefusalsAreLoggedAndLeaveTheImageOut) {
  pv::os::ScopedTempDir dir("pv-wallpaper");
  std::string png = base64(image_file(dir.path, "w.png", "4x3"));
  std::string unpadded = base64(std::string("\x89PNG\r\n\x1a\n", 8) + "xy");
  ASSERT_EQ(unpadded.back(), '=');
  while (unpadded.back() == '=') unpadded.pop_back();
  struct Case {
    std::optional<std::string> url;
    const char* log_line;
  } cases[] = {
      {std::nullopt, nullptr},
      {"data:image/png;base64," + unpadded, "error Failed to decode base64 string: Invalid padding."},
      {"data:image/png;base64, " + png, "error Failed to decode base64 string: Invalid symbol 32, offset 0."},
      {"data:image/png;base64," + base64("not an image at all"),
       "error Failed to decode image from base64 bytes: unknown image type"},
      {"data:image/png;base64," + base64(png_header(20000, 10)),
       "error Failed to decode image from base64 bytes: image of 20000x10 is larger than 16384 pixels a side or 64 "
       "megapixels"},
      {"data:image/png;base64," + base64(png_header(9000, 9000)),
       "error Failed to decode image from base64 bytes: image of 9000x9000 is larger than 16384 pixels a side or 64 "
       "megapixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log_line ? c.log_line : "absent");
    pv::testing::LogCapture log;
    EXPECT_FALSE(decode_background_image(c.url).has_value());
    if (c.log_line)
      EXPECT_TRUE(log.contains(c.log_line)) << (log.lines().empty() ? "" : log.lines().back());
    else
      EXPECT_TRUE(log.lines().empty());
  }
}

TEST(BackgroundImage, WiderThanATextureIsScaledToFit) {
  pv::os::ScopedTempDir dir("pv-wallpaper");
  auto image = decode_background_image(base64(image_file(dir.path, "wide.png", "9000x20")));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 8192u);
  EXPECT_EQ(image->height, 18u);
  EXPECT_EQ(image->pixels.size(), 8192u * 18 * 4);
  EXPECT_GT(image->pixels[4 * 5000], 200);
}
