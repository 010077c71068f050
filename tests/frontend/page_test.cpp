// The built front end in real WebKit windows, served from a copy of webui/dist without the screens script: the
// recording-control page still paints (its screen is part of the entry script), while a page that needs the
// screens script reports the failure through the console relay, which shows that the script really is gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "lib/config.h"
#include "os/fs/fs.h"
#include "os/shell/app.h"

namespace pv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr auto page_timeout = std::chrono::seconds(60);

struct Relayed {
  std::string window, level, message;
};

TEST(FrontendPage, RecordingControlPaintsWithoutTheScreensScript) {
  const fs::path dist = fs::path(PV_SOURCE_DIR) / "webui" / "dist";
  ASSERT_TRUE(fs::exists(dist / "assets" / "screens.js")) << "build the front end first (tools/build-webui)";
  auto root = os::make_private_temp_dir("pv-frontend-page");
  ASSERT_TRUE(root);
  const fs::path served = *root / "webui";
  fs::copy(dist, served, fs::copy_options::recursive);
  fs::remove(served / "assets" / "screens.js");

  shell::App app;
  std::mutex mutex;
  std::vector<Relayed> relayed;
  bool painted = false, settings_failed = false;
  app.set_invoke_handler([&](shell::InvokeRequest&& request) {
    // The control bar asks for the recording's status as it mounts: nothing is recording here.
    if (request.command == "get_recording_status") {
      request.reply.resolve(shell::Json{{"is_recording", false},
                                        {"is_paused", false},
                                        {"elapsed_ms", 0},
                                        {"screen_width", 0},
                                        {"screen_height", 0},
                                        {"output_dir", nullptr}});
      return true;
    }
    if (request.command != "js_log") return false;
    Relayed line{request.window_label, request.args.value("level", ""), request.args.value("message", "")};
    request.reply.resolve(nullptr);
    std::lock_guard lock(mutex);
    if (line.window == "recording_control" && line.message.find("[PERF_UI] control-mounted") == 0) painted = true;
    if (line.window == "settings" && line.level == "error") settings_failed = true;
    relayed.push_back(std::move(line));
    if (painted && settings_failed) app.exit(0);
    return true;
  });

  shell::AppConfig config = app::app_config();
  config.ephemeral = true;
  config.dev_asset_dir = served.string();
  config.windows.clear();
  auto window = [](const char* label, const char* page, double width, double height) {
    shell::WindowConfig w;
    w.label = label;
    w.page = page;
    w.title = label;
    w.width = width;
    w.height = height;
    return w;
  };
  shell::WindowConfig control = window("recording_control", "index.html?mode=recording-control", 420, 72);
  control.transparent = true;
  control.decorations = false;
  shell::WindowConfig settings = window("settings", "index.html?mode=settings", 520, 720);
  config.windows = {control, settings};

  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + page_timeout;
    while (!finished && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!finished) app.exit(2);
  });
  Status ran = app.run(shell::Context{config, shell::AssetTable{}});
  finished = true;
  watchdog.join();
  ASSERT_TRUE(ran) << ran.error().to_string();

  std::lock_guard lock(mutex);
  std::string all;
  for (const auto& r : relayed) all += r.window + " " + r.level + ": " + r.message + "\n";
  EXPECT_EQ(app.exit_code(), 0) << "timed out; relayed:\n" << all;
  EXPECT_TRUE(painted) << all;
  EXPECT_TRUE(settings_failed) << all;
  for (const auto& r : relayed) {
    if (r.window == "recording_control") {
      EXPECT_NE(r.level, "error") << r.message;
    }
  }
  EXPECT_THAT(all, HasSubstr("recording_control info: [PERF_UI] webview-boot {\"at_ms\":"));
  EXPECT_THAT(all, HasSubstr("\"mode\":\"recording-control\""));

  std::error_code ec;
  fs::remove_all(*root, ec);
}

}  // namespace
}  // namespace pv
