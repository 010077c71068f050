#include "export/render/export_perf.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "diagnostics/diagnostic_log.h"
#include "export/render/export_log.h"

namespace pv::export_render {

namespace {

double ms(std::chrono::nanoseconds sum) { return static_cast<double>(sum.count()) / 1e6; }

}  // namespace

ExportPerf::ExportPerf() : ExportPerf(diagnostics::log_admits(export_perf_target, diagnostics::Level::info)) {}

ExportPerf::ExportPerf(bool enabled) : enabled_(enabled) { started_ = window_started_ = PerfClock::now(); }

void ExportPerf::charge(PerfStage stage, std::chrono::nanoseconds lap) {
  if (!enabled_) return;
  const auto i = static_cast<size_t>(stage);
  const int64_t ns = std::max<int64_t>(lap.count(), 0);
  total_sums_[i].fetch_add(ns, std::memory_order_relaxed);
  window_sums_[i].fetch_add(ns, std::memory_order_relaxed);
}

void ExportPerf::add_write_sample(std::chrono::nanoseconds duration) {
  total_write_.fetch_add(duration.count(), std::memory_order_relaxed);
  window_write_.fetch_add(duration.count(), std::memory_order_relaxed);
}

PerfSums ExportPerf::read(const Sums& sums) {
  PerfSums out{};
  for (size_t i = 0; i < perf_stage_count; ++i)
    out[i] = std::chrono::nanoseconds(sums[i].load(std::memory_order_relaxed));
  return out;
}

PerfSums ExportPerf::total_sums() const { return read(total_sums_); }

void ExportPerf::frame_done(uint64_t total_frames) {
  if (!enabled_) return;
  ++total_count_;
  ++window_count_;
  const auto now = PerfClock::now();
  const auto window = std::chrono::nanoseconds(now - window_started_);
  if (window < std::chrono::seconds(1)) return;
  PerfSums sums{};
  for (size_t i = 0; i < perf_stage_count; ++i) sums[i] = std::chrono::nanoseconds(window_sums_[i].exchange(0));
  log_perf_line("window", window_count_, total_frames, window, sums,
                std::chrono::nanoseconds(window_write_.exchange(0)));
  window_started_ = now;
  window_count_ = 0;
}

void ExportPerf::report_total(uint64_t total_frames) {
  if (!enabled_) return;
  log_perf_line("render_total", total_count_, total_frames, std::chrono::nanoseconds(PerfClock::now() - started_),
                total_sums(), total_write_time());
}

void PerfLap::start() {
  if (perf_.enabled()) last_mark_ = PerfClock::now();
}

void PerfLap::mark_stage(PerfStage stage) {
  if (!perf_.enabled()) return;
  const auto now = PerfClock::now();
  perf_.charge(stage, std::chrono::nanoseconds(now - last_mark_));
  last_mark_ = now;
}

std::string perf_line(std::string_view scope, uint64_t frames, uint64_t total_frames, std::chrono::nanoseconds elapsed,
                      const PerfSums& sums, std::chrono::nanoseconds write_time) {
  const double seconds = static_cast<double>(elapsed.count()) / 1e9;
  const double fps = static_cast<double>(frames) / std::max(seconds, std::numeric_limits<double>::epsilon());
  const double per = static_cast<double>(std::max<uint64_t>(frames, 1));
  auto avg = [&](PerfStage stage) { return ms(sums[static_cast<size_t>(stage)]) / per; };
  return fmt::format(
      "export_perf scope={} frames={} total_frames={} elapsed_s={:.3f} fps={:.2f} avg_ms/frame: decode={:.3f} "
      "effects={:.3f} input_copy={:.3f} camera_decode_copy={:.3f} surface={:.3f} render_submit={:.3f} "
      "gpu_wait={:.3f} encode_submit={:.3f} write_sample={:.3f} flush={:.3f}",
      scope, frames, total_frames, seconds, fps, avg(PerfStage::decode), avg(PerfStage::effects),
      avg(PerfStage::input_copy), avg(PerfStage::camera_decode_copy), avg(PerfStage::surface),
      avg(PerfStage::render_submit), avg(PerfStage::gpu_wait), avg(PerfStage::encode_submit), ms(write_time) / per,
      avg(PerfStage::flush));
}

void log_perf_line(std::string_view scope, uint64_t frames, uint64_t total_frames, std::chrono::nanoseconds elapsed,
                   const PerfSums& sums, std::chrono::nanoseconds write_time) {
  if (!diagnostics::log_admits(export_perf_target, diagnostics::Level::info)) return;
  diagnostics::log_info(export_perf_target, perf_line(scope, frames, total_frames, elapsed, sums, write_time));
}

}  // namespace pv::export_render
