#pragma once
// Where an export's time goes: nine per-frame stages plus the encoder's own write time, averaged per frame
// and written to the log target vireoscope::export_perf once per second of rendering ("window") and once for
// the whole render ("render_total"). Whether that target is enabled is read once, when the counters are made;
// switched off, every call returns at once without reading a clock.
//
// Threads: the sums are atomic, so the pipelined loop's threads charge their own stages at once, each through
// a PerfLap of its own (a lap belongs to one thread); frame_done and report_total run on one thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace pv::export_render {

enum class PerfStage : uint8_t {
  decode = 0,
  effects = 1,
  input_copy = 2,
  camera_decode_copy = 3,
  surface = 4,
  render_submit = 5,
  gpu_wait = 6,
  encode_submit = 7,
  flush = 8,
};
inline constexpr size_t perf_stage_count = 9;

using PerfClock = std::chrono::steady_clock;
using PerfSums = std::array<std::chrono::nanoseconds, perf_stage_count>;

class ExportPerf {
public:
  // Enabled when info lines of vireoscope::export_perf pass the log filter.
  ExportPerf();
  // For tests and the benchmark: enabled as given, whatever the filter says.
  explicit ExportPerf(bool enabled);

  bool enabled() const { return enabled_; }
  // Adds time to a stage (any thread).
  void charge(PerfStage stage, std::chrono::nanoseconds lap);
  void add_write_sample(std::chrono::nanoseconds duration);
  // Counts a finished frame; writes the "window" line once a whole second has passed since the window began.
  void frame_done(uint64_t total_frames);
  // Writes the "render_total" line.
  void report_total(uint64_t total_frames);

  PerfSums total_sums() const;
  std::chrono::nanoseconds total_write_time() const { return std::chrono::nanoseconds(total_write_.load()); }
  uint64_t frames() const { return total_count_; }

private:
  using Sums = std::array<std::atomic<int64_t>, perf_stage_count>;
  static PerfSums read(const Sums& sums);
  bool enabled_;
  PerfClock::time_point started_, window_started_;
  Sums total_sums_{}, window_sums_{};
  std::atomic<int64_t> total_write_{0}, window_write_{0};
  uint64_t total_count_ = 0, window_count_ = 0;
};

// One thread's stage marks: each mark charges the time since the previous one (or since start) to a stage.
class PerfLap {
public:
  explicit PerfLap(ExportPerf& perf) : perf_(perf) {}
  // Starts a lap now (the previous mark is forgotten).
  void start();
  void mark_stage(PerfStage stage);

private:
  ExportPerf& perf_;
  PerfClock::time_point last_mark_{};
};

// "export_perf scope=S frames=F total_frames=T elapsed_s=E fps=P avg_ms/frame: decode=... flush=..." with the
// stage sums divided by max(F, 1).
std::string perf_line(std::string_view scope, uint64_t frames, uint64_t total_frames, std::chrono::nanoseconds elapsed,
                      const PerfSums& sums, std::chrono::nanoseconds write_time);

// Writes one line at info level to the perf target when that target is enabled.
void log_perf_line(std::string_view scope, uint64_t frames, uint64_t total_frames, std::chrono::nanoseconds elapsed,
                   const PerfSums& sums, std::chrono::nanoseconds write_time);

}  // namespace pv::export_render
