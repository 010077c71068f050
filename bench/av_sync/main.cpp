// Records a test window (for a minute unless told otherwise) while it flashes white once a second and a short beep
// plays into the speaker sink at the same instant (av_sync_stimulus paints each flash when its beep's first sample
// reaches the sink); then finds the flashes in the decoded video and the beeps in the muxed audio and prints the offset
// of each pair and the drift over the run.
//
// Offset = video time of the flash - audio time of the beep: positive when the audio comes early. The goal is
// every offset within -45 ms (audio late) .. +15 ms (audio early). A flash can only show in the first frame
// captured after it, so the video side is quantised to one frame: at 30 fps a perfect recorder spreads its
// offsets over 0 .. +33 ms, at 60 fps over 0 .. +17 ms.
//
// The slope is the least-squares line through the offsets over the take, in ms per minute: a recorder whose
// audio and video clocks part shows it however its single offsets scatter. Goal: under 1 ms per minute.
//
// Usage: bench_av_sync [--seconds S] [--fps N] [--target window|area|display] [--keep]
//        (needs DISPLAY, a window manager and a sound server with the sink "speaker"; e.g.
//        tools/test-services exec DIR -- build/bin/bench_av_sync)

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numeric>
#include <thread>

#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pv::testing::DriverSession;
using pv::testing::Json;

constexpr int audio_rate = 48000;
constexpr int window_x = 100, window_y = 100, window_width = 640, window_height = 360;
constexpr const char* window_title = "pv-av-sync";
// A beep and a flash more than this far apart are not one pair (they are a second apart from the next ones).
constexpr double pair_window_s = 0.25;
constexpr double goal_late_ms = -45.0, goal_early_ms = 15.0;
constexpr double goal_slope_ms_per_minute = 1.0;
// A flash painted further than this from its beep (a starved stimulus on a busy machine) tests the stimulus,
// not the recorder: it is listed but not judged.
constexpr double stimulus_miss_ms = 5.0;
// The stimulus's beeps last 100 ms; a shorter one lost its head to an underrun of the stimulus's own stream.
constexpr double whole_beep_s = 0.095;

struct Options {
  int seconds = 60;
  int fps = 30;
  std::string target = "window";
  bool keep = false;  // keep the recording and the log for a look
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
      o.seconds = std::max(5, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--fps") && i + 1 < argc)
      o.fps = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--target") && i + 1 < argc)
      o.target = argv[++i];
    else if (!std::strcmp(argv[i], "--keep"))
      o.keep = true;
    else
      o.seconds = std::max(5, std::atoi(argv[i]));  // the seconds alone, as before
  }
  return o;
}

std::string output_of(const std::vector<std::string>& argv) {
  auto r = pv::os::run(argv);
  return r && r->status.success() ? r->stdout_text : std::string();
}

// Times (s) where a bright stretch of frames begins, from the frame index of the constant-rate video.
std::vector<double> flash_times(const fs::path& video, int fps) {
  constexpr size_t pixels = 16 * 9;
  std::string raw = output_of({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:v", "-vf",
                               "scale=16:9,format=gray", "-f", "rawvideo", "-"});
  std::vector<double> means;
  for (size_t at = 0; at + pixels <= raw.size(); at += pixels) {
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) sum += static_cast<unsigned char>(raw[at + i]);
    means.push_back(sum / pixels);
  }
  if (means.empty()) return {};
  auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  double threshold = (*lo + *hi) / 2;
  std::vector<double> times;
  for (size_t i = 1; i < means.size(); ++i) {
    if (means[i] > threshold && means[i - 1] <= threshold) times.push_back(static_cast<double>(i) / fps);
  }
  return times;
}

struct Beep {
  double start_s;
  double length_s;  // from the first loud sample to the last
};

// The beeps: loud stretches after at least half a second of quiet.
std::vector<Beep> find_beeps(const fs::path& video) {
  std::string raw = output_of({"ffmpeg", "-v", "error", "-i", video.string(), "-map", "0:a", "-ac", "1", "-ar",
                               std::to_string(audio_rate), "-f", "s16le", "-"});
  std::vector<Beep> beeps;
  size_t quiet = audio_rate;  // samples since the last loud one
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    int16_t s =
        static_cast<int16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8));
    const double t = static_cast<double>(i / 2) / audio_rate;
    if (std::abs(s) > 3000) {
      if (quiet >= audio_rate / 2) beeps.push_back({t, 0});
      beeps.back().length_s = t - beeps.back().start_s;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return beeps;
}

// The stimulus window in a child process: it shows itself, then flashes and beeps once started.
class Stimulus {
public:
  static std::optional<Stimulus> open(int count) {
    auto state = std::make_shared<State>();
    pv::os::SpawnOptions options;
    options.argv = {PV_STIMULUS,
                    std::to_string(window_x),
                    std::to_string(window_y),
                    std::to_string(window_width),
                    std::to_string(window_height),
                    window_title,
                    "speaker",
                    std::to_string(count)};
    options.stdin_mode = pv::os::Stdio::pipe;
    options.stdout_mode = pv::os::Stdio::pipe;
    options.on_stdout_line = [state](std::string_view line) {
      std::lock_guard lock(state->mutex);
      if (line.rfind("ready ", 0) == 0) state->ready = true;
      if (line == "done") state->done = true;
      int k = 0;
      long long late_us = 0;
      if (std::sscanf(std::string(line).c_str(), "flash %d late_us %lld", &k, &late_us) == 2)
        state->late_ms[k] = static_cast<double>(late_us) / 1000.0;
      state->changed.notify_all();
    };
    auto child = pv::os::ChildProcess::spawn(std::move(options));
    if (!child) return std::nullopt;
    Stimulus s(std::move(*child), state);
    if (!s.wait([&] { return state->ready; }, 10s)) return std::nullopt;
    std::this_thread::sleep_for(500ms);  // the window manager frames and places it
    return s;
  }
  bool start() { return child_->write_stdin("go\n").has_value(); }
  bool wait_done(std::chrono::seconds timeout) {
    return wait([&] { return state_->done; }, timeout);
  }
  // How late each flash was painted after its beep reached the sink, by flash number.
  std::map<int, double> late_ms() {
    std::lock_guard lock(state_->mutex);
    return state_->late_ms;
  }
  Stimulus(Stimulus&& other) noexcept : child_(std::move(other.child_)), state_(std::move(other.state_)) {
    other.child_.reset();
  }
  ~Stimulus() {
    if (!child_) return;
    child_->close_stdin();
    if (auto done = child_->wait_for(5s); !done || !*done) (void)child_->kill();
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false, done = false;
    std::map<int, double> late_ms;
  };
  Stimulus(pv::os::ChildProcess child, std::shared_ptr<State> state)
      : child_(std::move(child)), state_(std::move(state)) {}
  template <typename Pred>
  bool wait(Pred pred, std::chrono::seconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, pred);
  }
  std::optional<pv::os::ChildProcess> child_;
  std::shared_ptr<State> state_;
};

Json capture_target(DriverSession& driver, const std::string& kind) {
  if (kind == "display") return Json{{"type", "display"}, {"display_id", 1}};
  if (kind == "area") {
    // Inside the window whatever its frame: the title bar shifts it down by a few tens of pixels at most.
    return Json{{"type", "area"},
                {"display_id", 1},
                {"x", window_x + 80.0},
                {"y", window_y + 80.0},
                {"width", window_width - 160.0},
                {"height", window_height - 160.0}};
  }
  for (int attempt = 0; attempt < 50; ++attempt) {
    Json list = driver.invoke("get_capture_windows");
    for (const auto& w : list["ok"]) {
      if (w["title"] == window_title) return Json{{"type", "window"}, {"window_id", w["id"]}};
    }
    std::this_thread::sleep_for(100ms);
  }
  return nullptr;
}

struct Pair {
  double flash_s, beep_s;
  double paint_late_ms;  // the stimulus's own miss, taken out of the offset
  bool beep_whole;       // false: its head was lost, the onset is late
  double offset_ms;
  bool stimulus_missed() const { return std::abs(paint_late_ms) > stimulus_miss_ms || !beep_whole; }
};

// Each beep with the flash nearest to it, when one lies close enough. With every beep found, beep k is the
// stimulus's flash k, and the offset is corrected by how late that flash was painted.
std::vector<Pair> pair_up(const std::vector<double>& flashes, const std::vector<Beep>& beeps,
                          const std::map<int, double>& late_ms, int given) {
  const bool numbered = beeps.size() == static_cast<size_t>(given);
  std::vector<Pair> pairs;
  for (size_t k = 0; k < beeps.size(); ++k) {
    const double b = beeps[k].start_s;
    auto nearest = std::min_element(flashes.begin(), flashes.end(),
                                    [b](double x, double y) { return std::abs(x - b) < std::abs(y - b); });
    if (nearest == flashes.end() || std::abs(*nearest - b) > pair_window_s) continue;
    double late = 0;
    if (auto found = late_ms.find(static_cast<int>(k)); numbered && found != late_ms.end()) late = found->second;
    pairs.push_back({*nearest, b, late, beeps[k].length_s >= whole_beep_s, (*nearest - b) * 1000.0 - late});
  }
  return pairs;
}

// Least-squares slope of the offsets over time, in ms per minute.
double drift_ms_per_minute(const std::vector<Pair>& pairs) {
  const double n = static_cast<double>(pairs.size());
  double mean_t = 0, mean_o = 0;
  for (const auto& p : pairs) mean_t += p.beep_s / n, mean_o += p.offset_ms / n;
  double num = 0, den = 0;
  for (const auto& p : pairs) {
    num += (p.beep_s - mean_t) * (p.offset_ms - mean_o);
    den += (p.beep_s - mean_t) * (p.beep_s - mean_t);
  }
  return den > 0 ? num / den * 60.0 : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  const int count = options.seconds - 2;  // a second of lead-in and one to stop in
  auto dir = pv::os::make_private_temp_dir("pv-av-sync");
  if (!dir) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  auto stimulus = Stimulus::open(count);
  if (!stimulus) {
    std::fprintf(stderr, "the stimulus window did not open\n");
    return 1;
  }
  std::string folder;
  Json stopped;
  {
    DriverSession driver(*dir / "data");
    folder = driver.invoke("create_recording_project")["ok"]["path"].get<std::string>();
    Json target = capture_target(driver, options.target);
    if (target.is_null()) {
      std::fprintf(stderr, "the stimulus window is not among the capture windows\n");
      return 1;
    }
    Json config = {{"output_dir", folder}, {"frame_rate", options.fps}, {"audio_enabled", true}, {"target", target}};
    Json started = driver.invoke("start_recording", {{"config", config}});
    if (!started.contains("ok")) {
      std::fprintf(stderr, "start failed: %s\n", started.dump().c_str());
      return 1;
    }
    if (!driver.wait_event("recording-started") || !stimulus->start() ||
        !stimulus->wait_done(std::chrono::seconds(options.seconds + 30))) {
      std::fprintf(stderr, "the stimulus did not run to its end\n");
    }
    std::this_thread::sleep_for(1s);
    stopped = driver.invoke("stop_recording", Json::object(), 300s);
    driver.finish();
  }
  if (!stopped.contains("ok")) {
    std::fprintf(stderr, "stop failed: %s\n", stopped.dump().c_str());
    return 1;
  }
  const auto late_ms = stimulus->late_ms();
  fs::path video = fs::path(folder) / "raw.mp4";
  auto flashes = flash_times(video, options.fps);
  auto beeps = find_beeps(video);
  std::printf("av_sync: %s target, %d fps, %d s: %zu flashes, %zu beeps (%d given)%s\n", options.target.c_str(),
              options.fps, options.seconds, flashes.size(), beeps.size(), count,
              beeps.size() == static_cast<size_t>(count) ? "" : "; offsets not corrected for the stimulus");
  auto pairs = pair_up(flashes, beeps, late_ms, count);
  for (const auto& p : pairs)
    std::printf("beep at %7.3f s  flash at %7.3f s  painted %+5.1f ms late  offset %+6.1f ms%s\n", p.beep_s, p.flash_s,
                p.paint_late_ms, p.offset_ms,
                !p.beep_whole ? "  (stimulus missed: beep cut short)"
                              : (p.stimulus_missed() ? "  (stimulus missed: late paint)" : ""));
  const size_t missed = static_cast<size_t>(std::erase_if(pairs, [](const Pair& p) { return p.stimulus_missed(); }));
  if (pairs.size() < 2) {
    std::printf("av_sync: too few pairs to judge\n");
    return 1;
  }
  auto [lo, hi] = std::minmax_element(pairs.begin(), pairs.end(),
                                      [](const Pair& a, const Pair& b) { return a.offset_ms < b.offset_ms; });
  double mean =
      std::accumulate(pairs.begin(), pairs.end(), 0.0, [](double s, const Pair& p) { return s + p.offset_ms; }) /
      static_cast<double>(pairs.size());
  size_t inside = static_cast<size_t>(std::count_if(pairs.begin(), pairs.end(), [](const Pair& p) {
    return p.offset_ms >= goal_late_ms && p.offset_ms <= goal_early_ms;
  }));
  const double slope = drift_ms_per_minute(pairs);
  std::printf(
      "av_sync: %zu pairs judged (%zu with a stimulus miss, %zu beeps unpaired), offsets %+.1f .. %+.1f ms, "
      "mean %+.1f ms, slope %+.2f ms/min, %zu/%zu within %+.0f..%+.0f ms\n",
      pairs.size(), missed, beeps.size() - pairs.size() - missed, lo->offset_ms, hi->offset_ms, mean, slope, inside,
      pairs.size(), goal_late_ms, goal_early_ms);
  std::printf("av_sync: %s (every offset within %+.0f..%+.0f ms and |slope| under %.0f ms/min)\n",
              inside == pairs.size() && std::abs(slope) < goal_slope_ms_per_minute ? "goal met" : "goal missed",
              goal_late_ms, goal_early_ms, goal_slope_ms_per_minute);
  if (options.keep) {
    std::printf("av_sync: kept %s\n", dir->c_str());
  } else {
    std::error_code ignored;
    fs::remove_all(*dir, ignored);
  }
  return 0;
}
