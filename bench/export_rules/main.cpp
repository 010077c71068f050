// bench_export_rules: what the export pays once per process (the cursor atlas) and per frame (the timeline,
// cursor, camera and overlay lookups). Prints its figures; judge them against the targets (the atlas well
// under a second, the per-frame lookups far below a millisecond).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "export/rules/camera_state.h"
#include "export/rules/cursor_atlas.h"
#include "export/rules/cursor_path.h"
#include "export/rules/cursor_shapes.h"
#include "export/rules/shortcut_tracks.h"
#include "export/rules/timeline.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pv::export_rules;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_exhaustive = argc > 1 && std::string_view(argv[1]) == "--exhaustive";

  std::vector<double> builds;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    const RgbaImage atlas = build_cursor_atlas();
    builds.push_back(ms_since(start));
    if (atlas.width != kAtlasWidth) return 1;
  }
  std::sort(builds.begin(), builds.end());
  std::printf("cursor atlas build: median %.1f ms, min %.1f ms, max %.1f ms (5 builds)\n", builds[2], builds[0],
              builds[4]);
  if (with_exhaustive) {
    // The plain rasteriser, every pixel against every edge, for comparison.
    RgbaImage canvas = RgbaImage::transparent(kAtlasCanvasWidth, kAtlasCanvasHeight);
    const auto start = Clock::now();
    fill_cursor_outline_exhaustive(canvas, 0, arrow_outline());
    fill_cursor_outline_exhaustive(canvas, kAtlasCanvasHeight, hand_outline());
    std::printf("exhaustive outline fill (arrow + hand): %.1f ms\n", ms_since(start));
  }

  // One hour at 60 fps: 216,000 samples and input events, a 4-segment timeline, a 1-s camera path.
  constexpr uint64_t kFrames = 216'000;
  RecordingMetadata md;
  md.frame_rate = 60;
  md.display_points_width = 1920;
  md.display_points_height = 1080;
  md.first_frame_pts = 1'765'000'000'000'000'000ull;
  std::vector<FrameEvent> frames;
  std::vector<CameraPathSample> camera;
  for (uint64_t i = 0; i < kFrames; ++i) {
    const double x = 960 + 500 * ((i / 90) % 2 ? 1 : -1);
    frames.push_back({i, x, 540, pv::records::CursorType::arrow});
    md.events.push_back({*md.first_frame_pts + i * 16'666'667, x, 540,
                         i % 600 == 0 ? pv::records::InputEventType{pv::records::LeftClick{}}
                                      : pv::records::InputEventType{pv::records::MouseMove{}}});
    if (i % 60 == 0) camera.push_back({i / 60.0, 1.0 + (i / 60) % 3, 0.5, 0.5});
  }
  auto start = Clock::now();
  const auto path = smooth_cursor_path(frames, 60, 0.65f, true);
  std::printf("smooth_cursor_path of %llu samples: %.1f ms\n", static_cast<unsigned long long>(kFrames),
              ms_since(start));
  start = Clock::now();
  const InputOverlayTracks tracks = format_shortcut_label(md);
  std::printf("format_shortcut_label of %zu events: %.1f ms\n", md.events.size(), ms_since(start));

  const Timeline timeline = build_export_timeline(0, 3600, {{600, 700}}, {{1000, 1200, 2}});
  const uint64_t out_frames = timeline_frame_count(timeline, 60);
  start = Clock::now();
  double sink = 0;
  for (uint64_t f = 0; f < out_frames; ++f) {
    const double t = source_time_at(static_cast<double>(f) / 60, timeline).value_or(0);
    const auto k = static_cast<uint64_t>(std::llround(t * 60));
    const CursorState c = cursor_state_at(md, path, t, k, 0);
    const ZoomState z = camera_state_at(t, camera);
    const OverlayFrameState o = shortcut_overlay_opacity(tracks, t, true, true);
    sink += c.x + z.scale + o.click_progress;
  }
  const double per_frame_us = ms_since(start) * 1000 / static_cast<double>(out_frames);
  std::printf("per-frame lookups (source time, cursor, camera, overlay): %.3f us/frame over %llu frames (%g)\n",
              per_frame_us, static_cast<unsigned long long>(out_frames), sink > 0 ? 1.0 : 0.0);
  return 0;
}
