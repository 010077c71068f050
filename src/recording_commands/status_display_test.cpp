// The status's display size over the kept connection, against X servers of the test's own (it changes
// monitors and stops a server, which must not disturb other tests on the shared one).
#include "recording_commands/status_display.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "display/x_test_support.h"

namespace pv::recording_commands {
namespace {

using testing::run_ok;

// Our X connections are the process's only sockets (the private server's pipe closes on its own time).
size_t open_sockets() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(entry.path(), ec).string().rfind("socket:", 0) == 0) ++n;
  }
  return n;
}

TEST(StatusDisplay, PollsKeepOneConnectionAndStillSeeEveryChange) {
  auto first = testing::PrivateXServer::start();
  ASSERT_TRUE(first) << first.error().to_string();
  const size_t before = open_sockets();
  EXPECT_EQ(status_primary_display_size(), std::make_pair(1920u, 1080u));
  for (int i = 0; i < 50; ++i) status_primary_display_size();
  EXPECT_EQ(open_sockets(), before + 1);  // one connection kept for this thread, not one per poll

  // The kept connection asks the server each time, so a new main monitor shows at once.
  ASSERT_TRUE(run_ok({"xrandr", "--setmonitor", "pv-main", "1280/339x720/191+0+0", "screen"}));
  EXPECT_EQ(status_primary_display_size(), std::make_pair(1280u, 720u));
  ASSERT_TRUE(run_ok({"xrandr", "--delmonitor", "pv-main"}));
  EXPECT_EQ(status_primary_display_size(), std::make_pair(1920u, 1080u));

  // The server goes away: the fallback size, and the program goes on.
  first->reset();
  EXPECT_EQ(status_primary_display_size(), std::make_pair(1920u, 1080u));

  // A new server: the lost connection was dropped and the next poll reaches the new one.
  auto second = testing::PrivateXServer::start();
  ASSERT_TRUE(second) << second.error().to_string();
  ASSERT_TRUE(run_ok({"xrandr", "--setmonitor", "pv-main", "1280/339x720/191+0+0", "screen"}));
  EXPECT_EQ(status_primary_display_size(), std::make_pair(1280u, 720u));
}

}  // namespace
}  // namespace pv::recording_commands
