// The window list on the shared X server with its window manager (openbox). Other tests may have windows
// open at the same time, so only windows with this test's own title prefix are looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "desktop/displays.h"
#include "desktop/monitor_lookup.h"
#include "display/x_test_support.h"

namespace pv {
namespace {

using testing::eventually;

const std::string kPrefix = "pv-window-test-" + std::to_string(::getpid()) + " ";

std::vector<records::WindowInfo> ours() {
  std::vector<records::WindowInfo> out;
  for (records::WindowInfo& w : desktop::list_capture_windows().value_or({})) {
    if (w.title.rfind(kPrefix, 0) == 0 || w.title.find("pv-blank") != std::string::npos) out.push_back(w);
  }
  return out;
}

// What the server reports about our windows, for a failure message.
std::string dump_ours() {
  std::string out;
  auto server = os::connect_display_server();
  if (!server) return server.error().to_string();
  for (const os::TopLevelRecord& w : (*server)->top_level_windows()) {
    if (w.title.rfind(kPrefix, 0) != 0) continue;
    out += w.title + " visible=" + std::to_string(w.visible) + " tool=" + std::to_string(w.tool) +
           " frame=" + std::to_string(w.frame_bounds.has_value()) +
           " rect=" + std::to_string(w.window_rect.has_value()) +
           (w.window_rect ? " " + std::to_string(w.window_rect->width) + "x" + std::to_string(w.window_rect->height)
                          : "") +
           "\n";
  }
  auto wm = os::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
  if (wm) out += "wm check: " + wm->stdout_text;
  return out;
}

const records::WindowInfo* find(const std::vector<records::WindowInfo>& list, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](auto& w) { return w.title == kPrefix + name; });
  return it == list.end() ? nullptr : &*it;
}

// True once a window manager announces itself and keeps its client list.
bool window_manager_ready() {
  auto check = os::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK", "_NET_CLIENT_LIST_STACKING"});
  return check && check->stdout_text.find("window id") != std::string::npos &&
         check->stdout_text.find("_NET_CLIENT_LIST_STACKING(WINDOW)") != std::string::npos;
}

TEST(CaptureWindows, ListsManagedWindowsWithTheirFramesAndSkipsTheRest) {
  ASSERT_TRUE(eventually(window_manager_ready, std::chrono::seconds(20))) << "no window manager on the test server";
  // A foreign process id (1) stands for another program's window.
  testing::TestWindow editor({.title = kPrefix + "editor", .width = 300, .height = 200, .x = 200, .y = 150, .pid = 1});
  // Without decorations the frame is the window itself: 33 px is listed, 32 px is not.
  testing::TestWindow square(
      {.title = kPrefix + "square", .width = 33, .height = 33, .x = 700, .y = 150, .pid = 1, .undecorated = true});
  testing::TestWindow blank({.title = "   ", .width = 300, .height = 200, .pid = 1, .wm_class = "pv-blank"});
  testing::TestWindow sliver({.title = kPrefix + "sliver", .width = 32, .height = 300, .pid = 1, .undecorated = true});
  testing::TestWindow own({.title = kPrefix + "own", .pid = ::getpid()});
  testing::TestWindow palette({.title = kPrefix + "palette", .pid = 1, .window_type = "_NET_WM_WINDOW_TYPE_UTILITY"});
  ASSERT_TRUE(editor.ok() && square.ok() && blank.ok() && sliver.ok() && own.ok() && palette.ok());

  std::vector<records::WindowInfo> listed;
  ASSERT_TRUE(eventually([&] {
    listed = ours();
    return find(listed, "editor") && find(listed, "square");
  })) << "the window manager never listed the test windows:\n"
      << dump_ours();
  // Give the window manager a moment to settle every window, then read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  listed = ours();

  std::vector<std::string> titles;
  for (const auto& w : listed) titles.push_back(w.title);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{kPrefix + "editor", kPrefix + "square"}));

  const records::WindowInfo* w = find(listed, "editor");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id, editor.id());
  EXPECT_EQ(w->process_id, 1);
  EXPECT_EQ(w->app_name, "PvTestWindow");
  EXPECT_EQ(w->bundle_id, "PvTestWindow");
  EXPECT_EQ(w->display_id, 1u);
  // The frame is the client window plus the decorations openbox drew around it.
  EXPECT_GE(w->width, 300u);
  EXPECT_GT(w->height, 200u);
  EXPECT_LE(w->x, 200);
  EXPECT_LE(w->y, 150);
  EXPECT_GE(w->x + static_cast<int32_t>(w->width), 500);

  const records::WindowInfo* sq = find(listed, "square");
  ASSERT_NE(sq, nullptr);
  EXPECT_EQ(sq->width, 33u);
  EXPECT_EQ(sq->height, 33u);

  // z_order is the position among all listed windows, topmost first.
  std::vector<records::WindowInfo> all = desktop::list_capture_windows().value_or({});
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].z_order, i);

  // A window target's monitor is found through the window itself.
  EXPECT_EQ(desktop::target_monitor_index(desktop::WindowTarget{"", "", "", static_cast<uint32_t>(editor.id())}), 0u);
}

}  // namespace
}  // namespace pv
