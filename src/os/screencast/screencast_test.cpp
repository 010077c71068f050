#include <gtest/gtest.h>

#include <cstdint>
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

TEST(PipeWireStream, SwapsRedAndBlueOfEachPixel) {
  std::vector<uint8_t> row = {1, 2, 3, 4, 10, 20, 30, 40, 7};
  swap_red_and_blue(row);
  EXPECT_EQ(row, (std::vector<uint8_t>{3, 2, 1, 4, 30, 20, 10, 40, 7}));  // a trailing partial pixel stays
}

}  // namespace
}  // namespace pv::os::screencast
