// The window commands' events through the real program: which commands send which event, with what payload,
// and which send none. The program runs on an X server of its own: its overlays and focused windows would
// disturb the other tests' windows on the shared one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/private_display.h"
#include "os/fs/fs.h"
#include "recording/driver_session.h"

namespace {

namespace fs = std::filesystem;
using pv::testing::DriverSession;
using pv::testing::Json;

auto* const display_env = ::testing::AddGlobalTestEnvironment(new pv::testing::PrivateDisplay());

// The events that follow the first `before` ones, for a side-by-side failure message.
std::vector<std::string> since(const std::vector<std::string>& all, size_t before) {
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
}

std::string side_by_side(const std::vector<std::string>& want, const std::vector<std::string>& seen) {
  std::string out = "expected | seen\n";
  for (size_t i = 0; i < std::max(want.size(), seen.size()); ++i) {
    out += (i < want.size() ? want[i] : "-") + " | " + (i < seen.size() ? seen[i] : "-") + "\n";
  }
  return out;
}

TEST(WindowEvents, EachCommandSendsItsEventOrNone) {
  auto data = pv::os::make_private_temp_dir("pv-window-events");
  ASSERT_TRUE(data);
  {
    DriverSession driver(*data);
    struct Step {
      const char* what;
      const char* command;
      Json args;
      std::vector<std::string> events;  // what the command sends, in order, with the payload as written
    };
    const Step steps[] = {
        {"no camera window: the event all the same", "close_camera_window", Json::object(), {"camera-closed null"}},
        {"a camera window", "open_camera_window", Json::object(), {}},
        {"closing it", "close_camera_window", Json::object(), {"camera-closed null"}},
        {"the overlays", "enter_multiscreen_selection_mode", {{"micEnabled", false}, {"audioEnabled", false}}, {}},
        {"leaving them", "exit_multiscreen_selection_mode", Json::object(), {"selection-cancelled null"}},
        {"a new settings window gets its section by its address", "open_transcription_settings", Json::object(), {}},
        {"an open one by the event",
         "open_transcription_settings",
         Json::object(),
         {"settings-section-requested \"transcription\""}},
        {"no section asked for", "open_settings_window", Json::object(), {}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      const size_t before = driver.event_texts().size();
      Json reply = driver.invoke(step.command, step.args);
      ASSERT_TRUE(reply.contains("ok")) << step.command << ": " << reply.dump() << driver.stderr_text();
      EXPECT_TRUE(reply["ok"].is_null()) << reply.dump();
      // Events are emitted before the reply goes out.
      const std::vector<std::string> seen = since(driver.event_texts(), before);
      EXPECT_EQ(seen, step.events) << side_by_side(step.events, seen);
    }
    EXPECT_EQ(driver.unknown_events(), std::vector<std::string>{});
    driver.finish();
  }
  std::error_code ignored;
  fs::remove_all(*data, ignored);
}

}  // namespace
