#pragma once
// A display take on a busy machine, shared by the busy-take test and bench_record_under_load: a 1080p30
// recording through the real video capture thread of a screen that shows a window whose counter changes every
// 20 ms and a window that flashes while a beep plays into the microphone (av_sync_stimulus), beside as many
// CPU-bound processes as this process may use cores. Then reads the finished file back with the real ffmpeg
// and measures what a user would notice: how far the video's length is from the take's, the longest stretch
// of unchanged picture, the share of dropped frames, and how far each beep in the sound lies from the moment
// it played (the lip-sync offsets, their range and their slope over the take).
//
// Needs DISPLAY (a private X server with a window manager) and the test services' sound server, whose
// "micfeed" sink is what the "mic" source hears.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio_capture/audio_mux.h"
#include "capture/busy_machine.h"
#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/counter_code.h"

namespace pv::testing {

// The flash-and-beep window (bench/av_sync/stimulus_main.cpp) in a child process.
class FlashBeepStimulus {
public:
  static std::optional<FlashBeepStimulus> open(const std::string& program, int x, int y, int w, int h,
                                               const std::string& sink, int count) {
    auto state = std::make_shared<State>();
    os::SpawnOptions options;
    options.argv = {
        program, std::to_string(x),    std::to_string(y), std::to_string(w), std::to_string(h), "pv-busy-take",
        sink,    std::to_string(count)};
    options.stdin_mode = os::Stdio::pipe;
    options.stdout_mode = os::Stdio::pipe;
    options.on_stdout_line = [state](std::string_view line) {
      std::lock_guard lock(state->mutex);
      if (line.rfind("ready ", 0) == 0) state->ready = true;
      if (line == "done") state->done = true;
      int k = 0;
      long long late_us = 0, played_ns = 0;
      if (std::sscanf(std::string(line).c_str(), "flash %d late_us %lld played_ns %lld", &k, &late_us, &played_ns) == 3)
        state->flashes[k] = Flash{static_cast<double>(late_us) / 1000.0, played_ns};
      state->changed.notify_all();
    };
    auto child = os::ChildProcess::spawn(std::move(options));
    if (!child) return std::nullopt;
    FlashBeepStimulus s(std::move(*child), state);
    if (!s.wait([&] { return state->ready; }, std::chrono::seconds(20))) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the window manager frames and places it
    return s;
  }
  FlashBeepStimulus(FlashBeepStimulus&& other) noexcept
      : child_(std::move(other.child_)), state_(std::move(other.state_)) {
    other.child_.reset();
  }
  ~FlashBeepStimulus() {
    if (!child_) return;
    child_->close_stdin();
    if (auto done = child_->wait_for(std::chrono::seconds(5)); !done || !*done) (void)child_->kill();
  }
  bool start() { return child_->write_stdin("go\n").has_value(); }
  bool wait_done(std::chrono::seconds limit) {
    return wait([&] { return state_->done; }, limit);
  }
  struct Flash {
    double paint_late_ms = 0;  // painted this long after its beep reached the sink
    int64_t played_ns = 0;     // when the beep's first sample reached the sink (monotonic clock)
  };
  std::map<int, Flash> flashes() {
    std::lock_guard lock(state_->mutex);
    return state_->flashes;
  }

private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false, done = false;
    std::map<int, Flash> flashes;
  };
  FlashBeepStimulus(os::ChildProcess child, std::shared_ptr<State> state)
      : child_(std::move(child)), state_(std::move(state)) {}
  template <typename Pred>
  bool wait(Pred pred, std::chrono::seconds limit) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, limit, pred);
  }
  std::optional<os::ChildProcess> child_;
  std::shared_ptr<State> state_;
};

struct BusyTakeSetup {
  std::string counter_window;  // capture_counter_window
  std::string stimulus;        // av_sync_stimulus
  std::chrono::seconds length{60};
  bool busy = true;
};

// What came out of one take; `problem` says why there are no figures (nothing else is then set).
struct BusyTakeFigures {
  std::optional<std::string> problem;
  double wall_s = 0, video_s = 0;
  double duration_error_s = 0;  // video minus wall clock (from the first frame to the stop)
  double duration_bound_s = 0;  // one frame interval plus 1 % of the take
  double longest_still_s = 0;   // the longest stretch of frames showing the same counter
  size_t unreadable_frames = 0, frames = 0;
  double dropped_share = 0, repeated_share = 0;
  bool overloaded = false;
  unsigned overload_step = 0;
  size_t beeps_given = 0, beeps_found = 0, pairs = 0, cut_beeps = 0;
  // Sound against its place, + = sound early. Its place is where the beep played plus the delay the mux gives
  // every sound so that it meets the frames that show the same moment (audio_presentation_delay): the picture's
  // own lateness is measured apart, as the flash lags.
  double offset_min_ms = 0, offset_max_ms = 0, slope_ms_per_minute = 0;
  size_t flashes_found = 0;
  double flash_lag_min_ms = 0, flash_lag_max_ms = 0;  // a flash's first frame after its paint
  std::vector<std::string> notes;                     // offsets and lags that lie outside the goals
};

inline constexpr uint32_t kBusyTakeRate = 30;
inline constexpr int kBusyCounterX = 1200, kBusyCounterY = 700, kBusyCounterPeriodMs = 20;
inline constexpr int kBusyStimulusX = 100, kBusyStimulusY = 100, kBusyStimulusW = 480, kBusyStimulusH = 270;
inline constexpr double kLipSyncLateMs = -45.0, kLipSyncEarlyMs = 15.0;
// A beep shorter than this (of its 100 ms) lost its head to an underrun of the stimulus's own stream.
inline constexpr double kWholeBeepS = 0.095;

namespace busy_take_detail {

inline std::string ffmpeg_output(const std::vector<std::string>& argv) {
  auto r = os::run(argv);
  return r && r->status.success() ? r->stdout_text : std::string();
}

// The counter in each frame (band 0, nothing where it cannot be read).
inline std::vector<std::optional<uint32_t>> counters(const std::filesystem::path& file) {
  const int w = kCounterWindowWidth, h = kCounterWindowHeight;
  const std::string bytes =
      ffmpeg_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v", "-vf",
                     "crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(kBusyCounterX) + ":" +
                         std::to_string(kBusyCounterY) + ",format=gray",
                     "-f", "rawvideo", "-"});
  std::vector<std::optional<uint32_t>> out;
  const size_t frame_bytes = size_t{w} * h;
  for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
    std::vector<uint8_t> grey(bytes.begin() + static_cast<ptrdiff_t>(at),
                              bytes.begin() + static_cast<ptrdiff_t>(at + frame_bytes));
    out.push_back(read_counter(grey, size_t{w}, 0, 0, kCounterBands[0]));
  }
  return out;
}

// Video times (s) where the stimulus window turns bright, inside its frame (the title bar left out).
inline std::vector<double> flash_times(const std::filesystem::path& file) {
  const int inset = 40;
  const std::string bytes =
      ffmpeg_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v", "-vf",
                     "crop=" + std::to_string(kBusyStimulusW - 2 * inset) + ":" +
                         std::to_string(kBusyStimulusH - 2 * inset) + ":" + std::to_string(kBusyStimulusX + inset) +
                         ":" + std::to_string(kBusyStimulusY + inset) + ",scale=16:9,format=gray",
                     "-f", "rawvideo", "-"});
  constexpr size_t pixels = 16 * 9;
  std::vector<double> times;
  bool bright = false;
  for (size_t at = 0, frame = 0; at + pixels <= bytes.size(); at += pixels, ++frame) {
    double sum = 0;
    for (size_t i = 0; i < pixels; ++i) sum += static_cast<unsigned char>(bytes[at + i]);
    const bool now = sum / pixels > 128;
    if (now && !bright) times.push_back(static_cast<double>(frame) / kBusyTakeRate);
    bright = now;
  }
  return times;
}

struct Beep {
  double start_s, length_s;
};

// Loud stretches of the sound after at least half a second of quiet.
inline std::vector<Beep> beeps(const std::filesystem::path& file) {
  constexpr int rate = 48000;
  const std::string raw = ffmpeg_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-ac", "1", "-ar",
                                         std::to_string(rate), "-f", "s16le", "-"});
  std::vector<Beep> out;
  size_t quiet = rate;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    const auto s =
        static_cast<int16_t>(static_cast<unsigned char>(raw[i]) | (static_cast<unsigned char>(raw[i + 1]) << 8));
    const double t = static_cast<double>(i / 2) / rate;
    if (std::abs(s) > 3000) {
      if (quiet >= rate / 2) out.push_back({t, 0});
      out.back().length_s = t - out.back().start_s;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

// A beep the stimulus played, as the file's sound has it.
struct HeardBeep {
  enum class Outcome { heard, cut_short, missing } outcome = Outcome::missing;
  double scheduled_s = 0;  // when it reached the sink, on the video's time line (media time 0: the first tick)
  double offset_ms = 0;    // for `heard`: the sound against its place (see BusyTakeFigures), + = sound early
};

// Finds the beep that reached the sink at `played_ns` (monotonic clock) in the sound of a take at `frame_rate`.
inline HeardBeep hear_beep(const std::vector<Beep>& found, int64_t played_ns,
                           std::chrono::steady_clock::time_point media_zero, uint32_t frame_rate) {
  HeardBeep heard;
  heard.scheduled_s =
      std::chrono::duration<double>(std::chrono::nanoseconds(played_ns) - media_zero.time_since_epoch()).count();
  auto nearest = std::min_element(found.begin(), found.end(), [&](const Beep& a, const Beep& b) {
    return std::abs(a.start_s - heard.scheduled_s) < std::abs(b.start_s - heard.scheduled_s);
  });
  if (nearest == found.end() || std::abs(nearest->start_s - heard.scheduled_s) > 0.25) return heard;
  // A beep cut short lost its head to the stimulus's own underrun: its onset says nothing of the recorder.
  heard.outcome = nearest->length_s < kWholeBeepS ? HeardBeep::Outcome::cut_short : HeardBeep::Outcome::heard;
  const double delay_s = std::chrono::duration<double>(audio_capture::audio_presentation_delay(frame_rate)).count();
  heard.offset_ms = (heard.scheduled_s + delay_s - nearest->start_s) * 1000.0;
  return heard;
}

// Least-squares slope of the offsets over time, in ms per minute.
inline double slope_per_minute(const std::vector<std::pair<double, double>>& at_and_offset) {
  const double n = static_cast<double>(at_and_offset.size());
  if (n < 2) return 0;
  double mean_t = 0, mean_o = 0;
  for (auto [t, o] : at_and_offset) mean_t += t / n, mean_o += o / n;
  double num = 0, den = 0;
  for (auto [t, o] : at_and_offset) num += (t - mean_t) * (o - mean_o), den += (t - mean_t) * (t - mean_t);
  return den > 0 ? num / den * 60.0 : 0.0;
}

}  // namespace busy_take_detail

inline BusyTakeFigures run_busy_take(const std::filesystem::path& dir, const BusyTakeSetup& setup) {
  using namespace busy_take_detail;
  using namespace std::chrono_literals;
  BusyTakeFigures fig;
  auto window = TestWindowProcess::launch({setup.counter_window, std::to_string(kBusyCounterX),
                                           std::to_string(kBusyCounterY), std::to_string(kBusyCounterPeriodMs)});
  if (!window) return fig.problem = "the counter window did not open", fig;
  const int given = static_cast<int>(setup.length.count()) - 3;  // a second of lead-in, two to stop in
  auto stimulus = FlashBeepStimulus::open(setup.stimulus, kBusyStimulusX, kBusyStimulusY, kBusyStimulusW,
                                          kBusyStimulusH, "micfeed", given);
  if (!stimulus) return fig.problem = "the stimulus window did not open", fig;
  std::optional<BusyMachine> busy;
  if (setup.busy) {
    busy.emplace();
    if (!busy->running()) return fig.problem = "stress-ng did not start", fig;
  }

  capture::CaptureConfig config = capture_config(dir, desktop::DisplayTarget{1}, 1920, 1080, kBusyTakeRate);
  config.mic_enabled = true;
  Recording recording(std::move(config));
  if (!recording.wait_first_frame(20s)) return fig.problem = "no first frame", fig;
  const auto first_at = *recording.first_frame_at();
  if (!stimulus->start()) return fig.problem = "the stimulus did not start", fig;
  std::this_thread::sleep_until(first_at + setup.length);
  const auto stop_at = std::chrono::steady_clock::now();
  auto outcome = recording.stop();
  const auto stopped_at = std::chrono::steady_clock::now();
  busy.reset();
  if (!outcome) return fig.problem = "the stop failed: " + outcome.error().to_string(), fig;
  (void)stimulus->wait_done(30s);
  const std::map<int, FlashBeepStimulus::Flash> flashes = stimulus->flashes();

  const RecordingShared& shared = recording.shared();
  const double ticks = static_cast<double>(std::max<uint64_t>(shared.take_ticks.load(), 1));
  fig.dropped_share = static_cast<double>(shared.dropped_frames.load()) / ticks;
  fig.repeated_share = static_cast<double>(shared.repeated_frames.load()) / ticks;
  fig.overloaded = shared.encoder_overloaded.load();
  fig.overload_step = shared.overload_step.load();
  const auto media_zero = shared.first_frame.media_zero();
  if (!media_zero) return fig.problem = "no media zero", fig;

  // Length: from the first frame to the stop, within one frame and 1 %.
  const std::vector<std::optional<uint32_t>> counter = counters(outcome->final_path);
  fig.frames = counter.size();
  fig.video_s = static_cast<double>(counter.size()) / kBusyTakeRate;
  fig.wall_s = std::chrono::duration<double>(stop_at - first_at).count();
  const double wall_to_stopped = std::chrono::duration<double>(stopped_at - first_at).count();
  fig.duration_bound_s = 1.0 / kBusyTakeRate + 0.01 * fig.wall_s;
  // The ticker writes up to the moment it saw the stop, between the call and its return.
  fig.duration_error_s = fig.video_s < fig.wall_s        ? fig.video_s - fig.wall_s
                         : fig.video_s > wall_to_stopped ? fig.video_s - wall_to_stopped
                                                         : 0.0;

  // Still stretches: frames in a row whose counter did not move.
  size_t still = 0, longest = 0;
  std::optional<uint32_t> previous;
  for (const auto& value : counter) {
    if (!value) {
      ++fig.unreadable_frames;
      continue;
    }
    still = previous && *previous == *value ? still + 1 : 0;
    longest = std::max(longest, still);
    previous = value;
  }
  fig.longest_still_s = static_cast<double>(longest) / kBusyTakeRate;

  // Lip sync: each beep in the sound against the moment it reached the microphone's sink, on the video's
  // time line (media time 0 is the first frame's tick).
  const std::vector<Beep> found = beeps(outcome->final_path);
  const std::vector<double> flash_at = flash_times(outcome->final_path);
  fig.beeps_given = static_cast<size_t>(given);
  fig.beeps_found = found.size();
  fig.flashes_found = flash_at.size();
  std::vector<std::pair<double, double>> offsets;
  std::optional<double> lag_min, lag_max;
  for (const auto& [k, flash] : flashes) {
    if (flash.played_ns == 0) continue;
    const HeardBeep heard = hear_beep(found, flash.played_ns, *media_zero, kBusyTakeRate);
    const double scheduled = heard.scheduled_s;
    // A stimulus starved for long falls behind its own plan; a beep it played after the stop is no part of the take.
    if (scheduled + kWholeBeepS > fig.video_s) continue;
    if (heard.outcome == HeardBeep::Outcome::missing) {
      fig.notes.push_back("beep " + std::to_string(k) + " at " + std::to_string(scheduled) + " s not in the sound");
      continue;
    }
    if (heard.outcome == HeardBeep::Outcome::cut_short) {
      ++fig.cut_beeps;
      continue;
    }
    const double offset_ms = heard.offset_ms;
    offsets.emplace_back(scheduled, offset_ms);
    if (offset_ms < kLipSyncLateMs || offset_ms > kLipSyncEarlyMs)
      fig.notes.push_back("beep " + std::to_string(k) + " at " + std::to_string(scheduled) + " s: offset " +
                          std::to_string(offset_ms) + " ms");
    // The flash's first frame after its paint.
    const double painted = scheduled + flash.paint_late_ms / 1000.0;
    auto shown = std::lower_bound(flash_at.begin(), flash_at.end(), painted - 1.5 / kBusyTakeRate);
    if (shown == flash_at.end() || *shown - painted > 0.5) {
      fig.notes.push_back("flash " + std::to_string(k) + " painted at " + std::to_string(painted) +
                          " s not in the picture");
      continue;
    }
    const double lag_ms = (*shown - painted) * 1000.0;
    lag_min = std::min(lag_min.value_or(lag_ms), lag_ms);
    lag_max = std::max(lag_max.value_or(lag_ms), lag_ms);
  }
  fig.pairs = offsets.size();
  if (!offsets.empty()) {
    auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    fig.offset_min_ms = lo->second;
    fig.offset_max_ms = hi->second;
    fig.slope_ms_per_minute = slope_per_minute(offsets);
  }
  fig.flash_lag_min_ms = lag_min.value_or(0);
  fig.flash_lag_max_ms = lag_max.value_or(0);
  return fig;
}

inline void print_busy_take(const char* name, const BusyTakeFigures& f) {
  if (f.problem) {
    std::printf("%s: no figures: %s\n", name, f.problem->c_str());
    return;
  }
  std::printf(
      "%s: %.2f s video for %.2f s of take (error %+.3f s, bound %.3f s); longest still %.2f s; "
      "%.1f %% dropped, %.1f %% repeated, overloaded %s, step %u; lip sync over %zu of %zu beeps "
      "(%zu cut short): %+.1f .. %+.1f ms, slope %+.2f ms/min; flashes shown %+.0f .. %+.0f ms after "
      "their paint\n",
      name, f.video_s, f.wall_s, f.duration_error_s, f.duration_bound_s, f.longest_still_s, 100 * f.dropped_share,
      100 * f.repeated_share, f.overloaded ? "yes" : "no", f.overload_step, f.pairs, f.beeps_given, f.cut_beeps,
      f.offset_min_ms, f.offset_max_ms, f.slope_ms_per_minute, f.flash_lag_min_ms, f.flash_lag_max_ms);
  for (const std::string& note : f.notes) std::printf("%s:   %s\n", name, note.c_str());
}

}  // namespace pv::testing
