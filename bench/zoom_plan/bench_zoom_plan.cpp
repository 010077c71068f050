// Plans the automatic zoom of a synthetic one-hour recording at 60 fps (a pointer sample every frame and a
// click every few seconds) and prints the time taken and the peak memory. Not run by ctest.

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "zoom_plan/plan_auto_zoom.h"

namespace {

constexpr double duration_s = 3600;
constexpr uint32_t fps = 60;
constexpr double click_every_s = 4.7;
constexpr int rounds = 5;

pv::zoom::RecordingMetadata synthetic_recording() {
  pv::zoom::RecordingMetadata m;
  m.screen_width = 1920;
  m.screen_height = 1080;
  m.frame_rate = fps;
  m.display_points_width = 1920;
  m.display_points_height = 1080;
  m.precise_duration = duration_s;
  const auto frames = static_cast<uint64_t>(duration_s * fps);
  m.frame_events.reserve(frames);
  for (uint64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / fps;
    m.frame_events.push_back({i, 960 + 800 * std::sin(t * 0.37), 540 + 450 * std::sin(t * 0.23)});
  }
  for (double t = 1; t < duration_s - 1; t += click_every_s) {
    m.events.push_back({static_cast<uint64_t>(t * 1e9), 960 + 800 * std::sin(t * 0.37), 540 + 450 * std::sin(t * 0.23),
                        pv::records::LeftClick{}});
  }
  return m;
}

}  // namespace

int main() {
  const pv::zoom::RecordingMetadata recording = synthetic_recording();
  double best_ms = 1e300;
  size_t samples = 0;
  size_t segments = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto plan = pv::zoom::plan_auto_zoom(recording, std::nullopt);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!plan) {
      std::fprintf(stderr, "plan failed: %s\n", plan.error().to_string().c_str());
      return 1;
    }
    best_ms = std::min(best_ms, ms);
    samples = plan->camera_path.size();
    segments = plan->segments.size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("zoom plan: %.0f s at %u fps, %zu frame events, %zu clicks\n", duration_s, fps,
              recording.frame_events.size(), recording.events.size());
  std::printf("segments=%zu samples=%zu best_ms=%.1f ns_per_sample=%.1f peak_rss_mb=%.1f\n", segments, samples, best_ms,
              best_ms * 1e6 / static_cast<double>(samples), usage.ru_maxrss / 1024.0);
  return 0;
}
