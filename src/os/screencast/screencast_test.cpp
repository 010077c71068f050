#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "os/screencast/pipewire_stream.h"
#include "os/screencast/screencast_portal.h"

namespace pv::os::screencast {
namespace {

TEST(ScreenCastPortal, PrefersThePointerAsMetadata) {
  struct Case {
    uint32_t available;
    CursorMode expected;
  };
  const Case cases[] = {
      {1 | 2 | 4, CursorMode::metadata},  // GNOME, KDE
      {1 | 2, CursorMode::embedded},      // wlroots
      {2, CursorMode::embedded},         {1, CursorMode::hidden}, {0, CursorMode::hidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick_cursor_mode(c.available), c.expected) << c.available;
  }
  EXPECT_EQ(cursor_mode_name(CursorMode::metadata), "metadata");
}

TEST(PipeWireStream, ThePictureIsTheSourcesCropOfTheBufferClippedToIt) {
  struct Case {
    const char* what;
    std::optional<StreamRegion> crop;
    StreamRegion expected;
  };
  const Case cases[] = {
      {"no crop", std::nullopt, {0, 0, 1280, 720}},
      {"a window in the corner", StreamRegion{0, 0, 960, 540}, {0, 0, 960, 540}},
      {"a window inside", StreamRegion{100, 50, 640, 360}, {100, 50, 640, 360}},
      {"reaching past the edges", StreamRegion{1000, 600, 640, 360}, {1000, 600, 280, 120}},
      {"empty", StreamRegion{10, 10, 0, 0}, {0, 0, 1280, 720}},
      {"outside", StreamRegion{1280, 0, 10, 10}, {0, 0, 1280, 720}},
  };
  for (const Case& c : cases) EXPECT_EQ(picture_region(1280, 720, c.crop), c.expected) << c.what;
}

TEST(PipeWireStream, SwapsRedAndBlueOfEachPixel) {
  std::vector<uint8_t> row = {1, 2, 3, 4, 10, 20, 30, 40, 7};
  swap_red_and_blue(row);
  EXPECT_EQ(row, (std::vector<uint8_t>{3, 2, 1, 4, 30, 20, 10, 40, 7}));  // a trailing partial pixel stays
}

}  // namespace
}  // namespace pv::os::screencast
