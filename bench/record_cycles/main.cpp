// The program's resident size over many short recordings and then exports: pennyvale-driver records the
// display R times for S seconds each (no sound sources, so only a display is needed), then exports the last
// recording E times as MP4, and this prints its resident size before, after the recordings, after the first
// export and after the last, with the growth per recording and per export (the first export apart: it also
// opens the GPU context, whose driver keeps its state for the rest of the process). The anonymous part
// (heaps, stacks, private maps) is printed beside it: the shared libraries' pages in the total come and go
// with the machine's memory pressure.
//
//   build/bin/bench_record_cycles [--recordings R] [--exports E] [--seconds S] [--driver PATH]   (40, 10, 1)
// Needs a display: tools/test-services exec build/test-services -- build/bin/bench_record_cycles
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/fs/fs.h"
#include "os/memory/memory.h"
#include "os/process/process.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

struct Options {
  int recordings = 40;
  int exports = 10;
  int seconds = 1;
  std::string driver = PV_DRIVER;  // another build's driver, to compare
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--driver")) {
      o.driver = argv[i + 1];
      continue;
    }
    const int value = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--recordings"))
      o.recordings = value;
    else if (!std::strcmp(argv[i], "--exports"))
      o.exports = value;
    else if (!std::strcmp(argv[i], "--seconds"))
      o.seconds = value;
  }
  return o;
}

// The driver's JSON lines: replies by id, and whether an event has come since it was last asked for.
class Driver {
public:
  Driver(const std::string& program, const std::filesystem::path& data_home) {
    pv::os::SpawnOptions options;
    options.argv = {program};
    options.stdin_mode = pv::os::Stdio::pipe;
    options.stdout_mode = pv::os::Stdio::pipe;
    options.stderr_mode = pv::os::Stdio::null;
    options.environment = {{"XDG_DATA_HOME", data_home.string()}};
    options.on_stdout_line = [this](std::string_view line) {
      Json parsed = Json::parse(line, nullptr, false);
      if (parsed.is_discarded()) return;
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(parsed));
      changed_.notify_all();
    };
    auto child = pv::os::ChildProcess::spawn(std::move(options));
    if (child) child_.emplace(std::move(*child));
  }
  ~Driver() {
    if (!child_) return;
    child_->close_stdin();
    (void)child_->wait();
  }
  [[nodiscard]] bool running() const { return child_.has_value(); }
  [[nodiscard]] int pid() const { return child_->pid(); }

  // {"ok": V} or {"err": V}; null when no reply came within the limit.
  Json invoke(const std::string& name, const Json& args, std::chrono::seconds limit = 300s) {
    const int id = next_id_++;
    (void)child_->write_stdin(Json{{"invoke", name}, {"args", args}, {"id", id}}.dump() + "\n");
    return wait_for([id](const Json& l) { return l.contains("id") && l["id"] == id; }, limit);
  }
  bool wait_event(const std::string& name, std::chrono::seconds limit = 60s) {
    return !wait_for([&](const Json& l) { return l.contains("event") && l["event"] == name; }, limit).is_null();
  }

private:
  template <class Match>
  Json wait_for(Match match, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    Json found;
    changed_.wait_for(lock, limit, [&] {
      for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (!match(*it)) continue;
        found = std::move(*it);
        lines_.erase(it);
        return true;
      }
      return false;
    });
    return found;
  }

  std::optional<pv::os::ChildProcess> child_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Json> lines_;
  int next_id_ = 1;
};

double megabytes(std::optional<uint64_t> bytes) { return bytes ? static_cast<double>(*bytes) / (1 << 20) : -1; }

// The driver's resident size, all of it and its anonymous part, in MB.
struct Resident {
  double all = 0, anonymous = 0;
};

Resident resident_of(int pid) {
  return {megabytes(pv::os::resident_bytes(pid)), megabytes(pv::os::anonymous_resident_bytes(pid))};
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs a display (DISPLAY is not set)\n");
    return 1;
  }
  auto data = pv::os::make_private_temp_dir("pv-bench-cycles");
  if (!data) return 1;
  std::string folder;
  Resident before, after_recordings, after_first_export, after_exports;
  double export_seconds = 0;
  {
    Driver driver(o.driver, *data);
    if (!driver.running()) return 1;
    auto record_once = [&]() -> bool {
      Json created = driver.invoke("create_recording_project", Json::object());
      if (!created.contains("ok")) return false;
      folder = created["ok"]["path"].get<std::string>();
      Json config = {
          {"output_dir", folder}, {"frame_rate", 30},       {"target", {{"type", "display"}, {"display_id", 1}}},
          {"mic_enabled", false}, {"audio_enabled", false}, {"show_cursor", true}};
      if (!driver.invoke("start_recording", {{"config", config}}).contains("ok")) return false;
      if (!driver.wait_event("recording-started")) return false;
      std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
      return driver.invoke("stop_recording", Json::object()).contains("ok");
    };
    // The first recording warms up what every later one reuses (encoder, pools, the log).
    if (!record_once()) return std::fprintf(stderr, "the first recording failed\n"), 1;
    before = resident_of(driver.pid());
    for (int i = 0; i < o.recordings; ++i) {
      if (!record_once()) return std::fprintf(stderr, "recording %d failed\n", i + 1), 1;
    }
    after_recordings = resident_of(driver.pid());
    const auto exports_started = std::chrono::steady_clock::now();
    for (int i = 0; i < o.exports; ++i) {
      Json request = {
          {"input_video", folder + "/raw.mp4"},
          {"metadata_path", folder},
          {"output_path", (*data / ("export-" + std::to_string(i) + ".mp4")).string()},
          {"output_format", "mp4"},
          {"output_width", 1280},
          {"output_height", 720},
          {"frame_rate", 30},
          {"render_cursor", true},
          {"click_effect", true},
          {"click_sound", false},
          {"style_config", {{"padding", 0.1}, {"background", {0.0, 0.0, 1.0}}, {"background_kind", "solid"}}}};
      Json done = driver.invoke("render_export_studio_video_cmd", {{"request", request}});
      if (!done.contains("ok")) return std::fprintf(stderr, "export %d failed: %s\n", i + 1, done.dump().c_str()), 1;
      if (i == 0) after_first_export = resident_of(driver.pid());
    }
    after_exports = resident_of(driver.pid());
    export_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - exports_started).count();
  }
  std::error_code ignored;
  std::filesystem::remove_all(*data, ignored);
  const int later_exports = std::max(o.exports - 1, 1);
  auto print = [&](const char* what, double Resident::*field) {
    const double a = before.*field, b = after_recordings.*field, c = after_first_export.*field,
                 d = after_exports.*field;
    std::printf(
        "%s: %.1f MB after a first recording, %.1f MB after %d more, %.1f MB after a first export, "
        "%.1f MB after %d more\n",
        what, a, b, o.recordings, c, d, o.exports - 1);
    std::printf(
        "  growth: %.2f MB per recording, %.2f MB for the first export, %.2f MB per later export, "
        "%.2f MB per export over all %d\n",
        (b - a) / o.recordings, c - b, (d - c) / later_exports, (d - b) / o.exports, o.exports);
  };
  print("resident size", &Resident::all);
  print("anonymous resident size", &Resident::anonymous);
  // What keeping the memory small costs (frames mapped afresh, arenas shared): compare with --driver.
  std::printf("exports: %.2f s each\n", export_seconds / o.exports);
  return 0;
}
