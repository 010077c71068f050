#include <gtest/gtest.h>

#include "compositor/motion.h"

using namespace pv::compositor;

TEST(Motion, ZoomBlurOnlyForSmallChanges) {
  ZoomMotion m = zoom_motion_blur({2.1f, 0.5f, 0.5f}, {2.0f, 0.5f, 0.5f}, true);
  EXPECT_NEAR(m.ratio, 1.05f, 1e-6);
  EXPECT_NEAR(m.x, 0.5f - 0.5f * 1.05f, 1e-6);
  struct Case {
    ZoomState current, previous;
    bool enabled;
  } still[] = {
      {{2.0f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f}, true},   // a jump: change 1.0
      {{1.0f, 0.3f, 0.5f}, {1.0f, 0.3f, 0.5f}, true},   // no change
      {{2.1f, 0.5f, 0.5f}, {2.0f, 0.5f, 0.5f}, false},  // switched off
  };
  for (const auto& c : still) {
    ZoomMotion none = zoom_motion_blur(c.current, c.previous, c.enabled);
    EXPECT_EQ(none.ratio, 1);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
  }
}

TEST(Motion, CursorTrailLength) {
  struct Case {
    float strength, fps, k;
  } cases[] = {{1, 60, 0.4f}, {0.2f, 60, 0.2f}, {0.2f, 30, 0.1f}, {5, 60, 0.4f}, {0, 60, 0}};
  for (const auto& c : cases) {
    CursorMotion m = cursor_motion_blur(0.5f, 0.5f, 0.55f, 0.5f, c.fps, c.strength);
    EXPECT_NEAR(m.x, 0.05f * c.k, 1e-6) << c.strength << " " << c.fps;
    EXPECT_EQ(m.y, 0);
  }
  EXPECT_EQ(cursor_motion_blur(0.5f, 0.5f, 0.7f, 0.5f, 60, 1).x, 0);  // a jump
  EXPECT_EQ(cursor_motion_blur(0.5f, 0.5f, 0.5f, 0.5f, 60, 1).x, 0);  // still
}
