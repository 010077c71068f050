// Real windows under Xvfb: a page of the page scheme calls commands, hears events, sends raw bytes, and loads
// files through the asset protocol and the media server.
#include <gtest/gtest.h>
#include <zlib.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "lib/config.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "os/shell/app.h"
#include "shell/page_assets.h"

namespace pv::shell {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::TestAssets;

// A context that keeps nothing on disk and runs on after its last window closes, for a test's own pages.
Context test_context(TestAssets* assets = nullptr) {
  Context context;
  if (assets) context.assets = assets->table();
  context.config.ephemeral = true;
  context.config.exit_when_last_window_closes = false;
  return context;
}

TEST(ShellWindow, PageRoundTripsCommandsEventsBytesAndAssets) {
  fs::path root = *os::make_private_temp_dir("shell-window");
  fs::create_directories(root / "projects/p");
  std::ofstream(root / "projects/p/data.txt") << "0123456789";
  std::ofstream(root / "projects/p/data.mp4") << "MEDIA-BYTES";
  std::ofstream(root / "projects/p/pixel 100%.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='3' height='2'><rect width='3' height='2'/></svg>";
  std::ofstream(root / "outside.txt") << "secret";
  std::ofstream(root / "projects/p/big.bin") << std::string(9u << 20, 'b');  // above the in-memory reply size
  // A real video, so the webview's player (not only fetch) reads from the media server, seeks included.
  auto made =
      os::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "2", "-pix_fmt",
               "yuv420p", "-c:v", "libx264", "-movflags", "+faststart", (root / "projects/p/clip.mp4").string()});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());

  TestAssets assets;
  assets.add("index.html", slurp(fs::path(PV_SOURCE_DIR) / "tests/shell/page/index.html"));
  assets.add("test.js", slurp(fs::path(PV_SOURCE_DIR) / "tests/shell/page/test.js"));

  Context context;
  context.assets = assets.table();
  context.config.product_name = "Pennyvale";
  context.config.content_security_policy = app::content_security_policy();
  context.config.ephemeral = true;
  context.config.mock_capture_devices = true;
  context.config.exit_when_last_window_closes = false;
  context.config.asset_scope = {(root / "projects").string() + "/**"};
  WindowConfig main;
  main.label = "main";
  main.page = "index.html?inside=" + percent_encode_path((root / "projects/p/data.txt").string()) +
              "&outside=" + percent_encode_path((root / "outside.txt").string());
  main.width = 400;
  main.height = 300;
  context.config.windows = {main};

  App app;
  std::atomic<bool> reported = false;
  Json report;
  std::string bytes_headers;
  app.set_invoke_handler([&](InvokeRequest&& call) {
    const auto& name = call.command;
    if (name == "echo") return call.reply.resolve(call.args), true;
    if (name == "fail") return call.reply.reject(Json("boom")), true;
    if (name == "later") {
      // A reply from another thread, as a task gives it.
      std::thread([reply = call.reply] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reply.resolve(Json("late"));
      }).detach();
      return true;
    }
    if (name == "emit_ping") {
      EXPECT_TRUE(app.emit("ping-back", call.args["value"]));
      return call.reply.resolve(nullptr), true;
    }
    if (name == "bytes") {
      Json out{{"raw", call.has_raw_body()}, {"header", call.headers["x-test-header"]}};
      if (call.body) out["body"] = *call.body;
      return call.reply.resolve(out), true;
    }
    if (name == "report") {
      report = call.args;
      reported = true;
      call.reply.resolve(nullptr);
      app.exit(0);
      return true;
    }
    return false;
  });
  std::vector<std::string> tapped;
  app.set_event_tap([&](const std::string& name, const std::string&) { tapped.push_back(name); });
  // Gives up if the page never reports.
  std::thread watchdog;
  app.set_setup([&](App& a) -> Status {
    watchdog = std::thread([&a, &reported] {
      for (int i = 0; i < 300 && !reported; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!reported) a.exit(3);
    });
    return ok();
  });
  Status ran = app.run(std::move(context));
  reported = true;
  if (watchdog.joinable()) watchdog.join();
  ASSERT_TRUE(ran);
  ASSERT_EQ(app.exit_code(), 0) << "the page did not report in time";

  EXPECT_FALSE(report.contains("exception")) << report.dump(2);
  EXPECT_EQ(report["label"], "main");
  EXPECT_EQ(report["echo"]["ok"], (Json{{"a", 1}, {"s", "x"}}));
  EXPECT_EQ(report["fail"]["err"], "boom");
  EXPECT_EQ(report["missing"]["err"], "Command no_such_command not found");
  EXPECT_EQ(report["later"]["ok"], "late");
  EXPECT_EQ(report["event"], 7);
  EXPECT_EQ(report["own"], (Json{{"hello", true}}));
  EXPECT_FALSE(report.contains("unlistened_called"));
  EXPECT_EQ(report["bytes"]["ok"]["raw"], true);
  EXPECT_EQ(report["bytes"]["ok"]["header"], "abc");
  EXPECT_EQ(report["bytes"]["ok"]["body"], (Json{0, 1, 2, 250, 255}));
  EXPECT_NE(report["csp"].get<std::string>().find("default-src 'self'"), std::string::npos);
  EXPECT_EQ(report["range"]["status"], 206);
  EXPECT_EQ(report["range"]["text"], "2345");
  EXPECT_EQ(report["range"]["contentRange"], "bytes 2-5/10");
  EXPECT_EQ(report["outside"], 403);
  EXPECT_EQ(report["dotdot"], 403);
  EXPECT_EQ(report["media"]["status"], 206);
  EXPECT_EQ(report["media"]["text"], "MEDI");
  EXPECT_TRUE(report["media"]["url"].get<std::string>().starts_with("http://127.0.0.1:"));
  EXPECT_EQ(report["image"], 3);
  EXPECT_EQ(report["video"], (Json{{"width", 64}, {"duration", 2.0}, {"time", 0.5}})) << report["video"].dump();
  EXPECT_EQ(report["popup"], true);
  EXPECT_EQ(report["storage"], "kept");
  EXPECT_EQ(report["big"], (Json{{"status", 200}, {"length", 9 << 20}}));
  EXPECT_EQ(report["camera"], 1) << report.dump();
  EXPECT_EQ(tapped, (std::vector<std::string>{"ping-back", "from-page"}));
  fs::remove_all(root);
}

TEST(ShellWindow, WindowOperationsFromAnotherThread) {
  TestAssets assets;
  assets.add("index.html", "<!doctype html><p>w</p>");
  Context context = test_context(&assets);
  App app;
  std::vector<std::string> events;
  app.add_window_event_listener([&](Window& w, const WindowEvent& e) {
    if (e.kind == WindowEventKind::destroyed) events.push_back(w.label() + ":destroyed");
  });
  Json seen;
  std::thread worker;
  app.set_setup([&](App& a) -> Status {
    worker = std::thread([&a, &seen] {
      auto fail = [&](const std::string& what) {
        seen["error"] = what;
        a.exit(1);
      };
      WindowConfig config;
      config.label = "second";
      config.width = 320;
      config.height = 200;
      config.always_on_top = true;
      auto w = a.create_window(config);
      if (!w) return fail(w.error().to_string());
      if (a.create_window(config)) return fail("a second window with the same label was accepted");
      if (!w->set_size(500, 260) || !w->center() || !w->set_resizable(false) || !w->set_decorations(false)) {
        return fail("an operation failed");
      }
      // The window manager applies the size asynchronously; a loaded machine takes its time.
      auto size = w->inner_size();
      for (int i = 0; i < 100 && size && size->width != 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        size = w->inner_size();
      }
      auto visible = w->is_visible();
      auto monitor = w->current_monitor();
      auto monitors = a.monitors();
      if (!size || !visible || !monitor || !monitors) return fail("a query failed");
      seen["width"] = size->width;
      seen["height"] = size->height;
      seen["visible"] = *visible;
      seen["monitor"] = monitor->has_value() ? (*monitor)->width : -1;
      seen["monitors"] = monitors->size();
      if (!w->hide()) return fail("hide failed");
      seen["hidden"] = !*w->is_visible();
      if (!w->close()) return fail("close failed");
      for (int i = 0; i < 50 && a.window("second"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen["gone"] = !a.window("second").has_value();
      seen["after_close"] = w->show().has_value() ? "ok" : w->show().error().to_string();
      a.exit(0);
    });
    return ok();
  });
  Status ran = app.run(std::move(context));
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(app.exit_code(), 0) << seen.dump();
  EXPECT_EQ(seen["width"], 500);
  EXPECT_EQ(seen["height"], 260);
  EXPECT_EQ(seen["visible"], true);
  EXPECT_EQ(seen["monitor"], 1920);
  EXPECT_GE(seen["monitors"].get<int>(), 1);
  EXPECT_EQ(seen["hidden"], true);
  EXPECT_EQ(seen["gone"], true);
  EXPECT_EQ(seen["after_close"], "window not found: second");
  EXPECT_EQ(events, (std::vector<std::string>{"second:destroyed"}));
}

// The web processes this test process started, by the name the kernel gives them.
std::vector<pid_t> own_web_processes() {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) state ppid ..."; comm is cut to 15 characters.
    auto close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid()) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

TEST(ShellWindow, APageWhoseWebProcessDiesIsLoadedAgainButNotInALoop) {
  TestAssets assets;
  assets.add("index.html", "<!doctype html><script>window.__PENNYVALE__.invoke('loaded')</script>");
  Context context = test_context(&assets);
  WindowConfig main;
  main.label = "main";
  main.page = "index.html";
  main.width = 200;
  main.height = 100;
  context.config.windows = {main};
  App app;
  std::atomic<int> loads = 0;
  app.set_invoke_handler([&](InvokeRequest&& call) {
    if (call.command != "loaded") return false;
    ++loads;
    call.reply.resolve(nullptr);
    return true;
  });
  std::string failure;
  std::thread worker;
  app.set_setup([&](App& a) -> Status {
    worker = std::thread([&] {
      auto wait_for = [&](int count) {
        for (int i = 0; i < 1500 && loads < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return loads >= count;
      };
      auto kill_web_processes = [&] {
        auto killed = own_web_processes();
        if (failure.empty() && killed.empty()) failure = "no web process of ours";
        for (pid_t pid : killed) kill(pid, SIGKILL);
      };
      if (!wait_for(1)) failure = "the page never loaded";
      kill_web_processes();
      if (failure.empty() && !wait_for(2)) failure = "the page was not loaded again after its web process died";
      // Dying again at once, it is not loaded a third time.
      kill_web_processes();
      std::this_thread::sleep_for(std::chrono::seconds(3));
      a.exit(0);
    });
    return ok();
  });
  Status ran = app.run(std::move(context));
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(loads, 2);
}

TEST(ShellWindow, AMainThreadJobThatThrowsEndsAsAnError) {
  Context context = test_context();
  App app;
  Json seen;
  std::thread worker;
  app.set_setup([&](App& a) -> Status {
    worker = std::thread([&a, &seen] {
      // A posted job that throws is dropped; the job after it still runs.
      (void)a.post([] { throw std::runtime_error("posted on purpose"); });
      Status waited = a.run_on_main([] { throw std::runtime_error("awaited on purpose"); });
      seen["awaited"] = waited ? "ok" : waited.error().to_string();
      Status after = a.run_on_main([&seen] { seen["after"] = true; });
      seen["after_ok"] = after.has_value();
      a.exit(0);
    });
    return ok();
  });
  Status ran = app.run(std::move(context));
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(app.exit_code(), 0);
  EXPECT_EQ(seen["awaited"], "Main-thread task failed: awaited on purpose");
  EXPECT_EQ(seen["after"], true);
  EXPECT_EQ(seen["after_ok"], true);
}

TEST(ShellWindow, FailingSetupHookStopsBeforeTheLoop) {
  Context context;
  context.config.ephemeral = true;
  App app;
  app.set_setup([](App&) -> Status { return Error("no log folder"); });
  Status status = app.run(std::move(context));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "error encountered during setup hook: no log folder");
}

}  // namespace
}  // namespace pv::shell
