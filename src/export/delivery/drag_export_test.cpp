// Under Xvfb with a window manager: an exported file dragged from a program window onto another program's
// window arrives there as its URI; Escape ends the drag without a drop; both answer null.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "export/delivery/drag_export.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "os/shell/app.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  auto out = pv::os::run(args, 20s);
  EXPECT_TRUE(out && out->status.success()) << (out ? out->stderr_text : out.error().to_string());
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

}  // namespace

TEST(DragExport, DropDeliversTheUriAndEscapeCancels) {
  pv::os::ScopedTempDir dir("pv-drag-test");
  const fs::path root = fs::canonical(dir.path);
  std::ofstream(root / "a b'c.mp4") << "x";
  std::ofstream(root / "clip.MP4") << "x";
  fs::create_directory(root / "x.mp4");
  const std::string uri = "file://" + root.string() + "/a%20b%27c.mp4";
  EXPECT_FALSE(pv::export_delivery::is_network_location(root / "a b'c.mp4"));

  std::atomic<bool> ready{false};
  pv::os::SpawnOptions target_options;
  target_options.argv = {PV_BINARY_DIR "/tests/pv_drop_target", (root / "dropped").string()};
  target_options.stdout_mode = pv::os::Stdio::pipe;
  target_options.on_stdout_line = [&](std::string_view line) { ready = ready || line == "ready"; };
  auto target = pv::os::ChildProcess::spawn(std::move(target_options));
  ASSERT_TRUE(target) << target.error().to_string();

  pv::shell::Context context;
  context.config.product_name = "Pennyvale";
  context.config.ephemeral = true;
  context.config.exit_when_last_window_closes = false;
  pv::shell::WindowConfig main;
  main.label = "main";
  main.title = "pv-drag-source";
  main.x = 100;
  main.y = 100;
  main.width = 400;
  main.height = 300;
  context.config.windows = {main};
  pv::shell::App app;
  std::string refused_case, refused_folder, no_window, dropped_reply, escaped_reply, dropped_after_escape;
  std::string dropped;
  std::thread worker;
  app.set_setup([&](pv::shell::App& a) -> pv::Status {
    worker = std::thread([&] {
      auto drag = [&](const fs::path& file, const std::string& label = "main") {
        auto s = pv::export_delivery::drag_export_file(a, label, file.string());
        return s ? std::string("null") : s.error().to_string();
      };
      refused_case = drag(root / "clip.MP4");
      refused_folder = drag(root / "x.mp4");
      no_window = drag(root / "a b'c.mp4", "nowhere");
      EXPECT_TRUE(eventually([&] { return ready.load(); }));
      xdotool({"search", "--sync", "--name", "^pv-drag-source$"});

      // Press in the source window, start the drag, carry it over the target and let go.
      xdotool({"mousemove", "--sync", "300", "250", "mousedown", "1"});
      auto first = std::async(std::launch::async, [&] { return drag(root / "a b'c.mp4"); });
      // The drag takes the pointer on the main loop; a busy machine may need a moment for it.
      std::this_thread::sleep_for(800ms);
      for (const char* x : {"400", "600", "900", "1200", "1300", "1330", "1350"}) {
        xdotool({"mousemove", "--sync", x, "250"});
        std::this_thread::sleep_for(50ms);
      }
      std::this_thread::sleep_for(500ms);
      xdotool({"mouseup", "1"});
      EXPECT_EQ(first.wait_for(20s), std::future_status::ready);
      dropped_reply = first.get();
      EXPECT_TRUE(eventually([&] { return !read_all(root / "dropped").empty(); }));
      dropped = read_all(root / "dropped");

      // Escape ends a drag without a drop.
      xdotool({"mousemove", "--sync", "300", "250", "mousedown", "1"});
      auto second = std::async(std::launch::async, [&] { return drag(root / "a b'c.mp4"); });
      std::this_thread::sleep_for(800ms);
      xdotool({"mousemove", "--sync", "700", "250"});
      xdotool({"key", "Escape"});
      EXPECT_EQ(second.wait_for(20s), std::future_status::ready);
      escaped_reply = second.get();
      xdotool({"mouseup", "1"});
      std::this_thread::sleep_for(300ms);
      dropped_after_escape = read_all(root / "dropped");
      a.exit(0);
    });
    return pv::ok();
  });
  pv::Status ran = app.run(std::move(context));
  worker.join();
  (void)target->kill();
  ASSERT_TRUE(ran) << ran.error().to_string();
  EXPECT_EQ(refused_case, "Choose an exported MP4 or GIF file");
  EXPECT_EQ(refused_folder, "Choose an exported MP4 or GIF file");
  EXPECT_EQ(no_window, "unsupported window handle");
  EXPECT_EQ(dropped_reply, "null");
  EXPECT_EQ(dropped, uri + "\r\n");
  EXPECT_EQ(escaped_reply, "null");
  EXPECT_EQ(dropped_after_escape, dropped);
}

TEST(DragExport, IconIsA32PixelPng) {
  auto png = pv::export_delivery::drag_icon_png();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()) + 1, 3), "PNG");
  auto be32 = [&](size_t at) { return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]; };
  EXPECT_EQ(be32(16), 32);
  EXPECT_EQ(be32(20), 32);
  EXPECT_EQ(png[24], 8);  // bits per channel
  EXPECT_EQ(png[25], 6);  // RGBA
}
