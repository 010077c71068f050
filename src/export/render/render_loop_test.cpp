// The render loop over synthetic frames: counts, stamps, uploads, progress, cancel, camera, cursor, subtitles
// and its failures.
#include "export/render/render_loop.h"

#include <unistd.h>

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "export/render/fake_backend_test_support.h"

namespace pv::export_render {
namespace {

using testing::FakeBackend;
using testing::StreamShape;

struct Progress {
  std::vector<nlohmann::json> events;
  ExportProgressEmitter emitter(uint64_t total) {
    return {[this](const std::string& name, const nlohmann::json& payload) {
              EXPECT_EQ(name, "export-progress");
              events.push_back(payload);
            },
            total, false};
  }
};

records::RecordingMetadata metadata_of(double seconds, uint32_t fps = 30) {
  records::RecordingMetadata metadata;
  metadata.screen_width = 64;
  metadata.screen_height = 36;
  metadata.frame_rate = fps;
  metadata.precise_duration = seconds;
  return metadata;
}

ExportRenderParams params_of(uint32_t fps) {
  ExportRenderParams params;
  params.output_width = 64;
  params.output_height = 36;
  params.frame_rate = fps;
  params.cancel_flag = pv::new_cancel_flag();
  return params;
}

struct LoopRun {
  FakeBackend backend;
  Progress progress;
  Status result;
  records::RecordingMetadata metadata = metadata_of(10);
  ExportRenderParams params = params_of(30);
  std::vector<records::CameraPathSample> camera_path;
  int32_t sync_offset = 0;
  uint64_t progress_total = 0;

  LoopRun() { backend.videos["raw.mp4"] = StreamShape{}; }
  LoopRun& go() {
    result = run_export(backend, "/nonexistent/rec/raw.mp4", metadata, "/nonexistent/out/composited.mp4", params,
                        camera_path, sync_offset, progress.emitter(progress_total));
    return *this;
  }
};

TEST(RenderLoop, FrameCountFollowsTheEditedDurationAndFramesAreStampedOnTheTruncatedGrid) {
  struct Case {
    double duration;
    uint32_t fps;
    size_t frames;
  };
  for (const Case& c : {Case{10.0, 30, 300}, Case{10.01, 30, 301}, Case{2.0, 60, 120}}) {
    LoopRun run;
    run.metadata = metadata_of(c.duration);
    run.params = params_of(c.fps);
    ASSERT_TRUE(run.go().result) << run.result.error().to_string();
    ASSERT_EQ(run.backend.log.written.size(), c.frames) << c.duration;
    const int64_t d = 10'000'000 / c.fps;
    for (size_t i = 0; i < c.frames; ++i) {
      ASSERT_EQ(run.backend.log.written[i].time, static_cast<int64_t>(i) * d);
      ASSERT_EQ(run.backend.log.written[i].duration, d);
    }
    if (c.fps == 60) {
      EXPECT_EQ(run.backend.log.written[60].time, 9'999'960);
    }
    EXPECT_EQ(run.backend.log.finalized, 1);
    EXPECT_EQ(run.backend.log.audio_runs, 1);
  }
}

TEST(RenderLoop, ASourceFrameShownTwiceIsUploadedAndComposedOnceAndFramesKeepTheirOrder) {
  LoopRun run;
  run.metadata = metadata_of(4);
  run.params = params_of(60);
  ASSERT_TRUE(run.go().result);
  const auto& log = run.backend.log;
  ASSERT_EQ(log.written.size(), 240u);
  ASSERT_EQ(log.screen_uploads.size(), 120u);
  EXPECT_EQ(log.drawn.size(), 120u);  // the second frame of each pair repeats the first
  for (size_t i = 0; i < log.screen_uploads.size(); ++i) EXPECT_EQ(log.screen_uploads[i], static_cast<int>(i));
  for (size_t i = 0; i < log.written.size(); ++i) EXPECT_EQ(log.written[i].tag, static_cast<int>(i / 2)) << i;
}

TEST(RenderLoop, ProgressAfterEveryThirtiethAndTheLastFrameThenTheFinalHundredShownAs99) {
  LoopRun run;
  run.metadata = metadata_of(1.03);  // 30.9 frames: 31
  run.progress_total = 31;
  ASSERT_TRUE(run.go().result);
  ASSERT_EQ(run.backend.log.written.size(), 31u);
  const auto& events = run.progress.events;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NEAR(events[0]["percent"].get<double>(), 30.0 / 31.0 * 100.0, 1e-9);
  EXPECT_EQ(events[0]["currentFrame"], 30);
  EXPECT_EQ(events[0]["totalFrames"], 31);
  EXPECT_EQ(events[1]["percent"].get<double>(), 99.0);
  EXPECT_EQ(events[1]["currentFrame"], 31);
  EXPECT_EQ(events[2]["percent"].get<double>(), 99.0);
}

TEST(RenderLoop, ACancelDuringTheRenderFinalizesTheEncoderAndThenFails) {
  LoopRun run;
  run.backend.log.after_write = [&](uint64_t written) {
    if (written == 42) run.params.cancel_flag->store(true);
  };
  EXPECT_EQ(run.go().result.error().to_string(), "EXPORT_CANCELLED");
  EXPECT_EQ(run.backend.log.written.size(), 42u);
  EXPECT_EQ(run.backend.log.finalized, 1);
  EXPECT_EQ(run.backend.log.audio_runs, 0);
}

TEST(RenderLoop, ACancelBeforeTheStartOpensNothing) {
  LoopRun run;
  run.params.cancel_flag->store(true);
  EXPECT_EQ(run.go().result.error().to_string(), "EXPORT_CANCELLED");
  EXPECT_TRUE(run.backend.log.opened.empty());
}

TEST(RenderLoop, ARawVideoBesideTheInputIsPreferredAndTheInputStaysTheAudioSource) {
  auto dir = std::filesystem::temp_directory_path() / ("pv-render-loop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "raw_video.mp4") << "x"; }
  FakeBackend backend;
  backend.videos["raw_video.mp4"] = StreamShape{};
  Progress progress;
  auto params = params_of(30);
  params.trim_start = 1;
  params.trim_end = 3;
  ASSERT_TRUE(run_export(backend, dir / "raw.mp4", metadata_of(10), dir / "composited.mp4", params, {}, 0,
                         progress.emitter(60)));
  std::filesystem::remove_all(dir);
  EXPECT_EQ(backend.log.opened, std::vector<std::string>{"raw_video.mp4"});
  EXPECT_EQ(backend.log.audio_job.audio_source, dir / "raw.mp4");
  EXPECT_EQ(backend.log.audio_job.temporary_video, dir / "composited.temp.mp4");
  EXPECT_EQ(backend.log.audio_job.trim_start, 1);
  EXPECT_EQ(backend.log.audio_job.trim_end, 3);
  EXPECT_EQ(backend.log.written.size(), 60u);
  EXPECT_EQ(backend.log.written.front().tag, 30);  // source frame at 1 s
}

TEST(RenderLoop, CutsAndSpeedPickTheSourceFramesOfTheTimeline) {
  LoopRun run;
  run.params.removed_segments = {{2, 4}};
  run.params.speed_segments = {{5, 7, 2}};
  ASSERT_TRUE(run.go().result);
  const auto& written = run.backend.log.written;
  ASSERT_EQ(written.size(), 210u);  // 2 s + 1 s (sped up) + 3 s + 1 s ... = 7 s at 30 fps
  // Output 1.5 s is source 1.5 s; 2.0 s and 2.5 s lie after the cut (4.0 s, 4.5 s); 3.533 s is inside the double
  // speed part (6.067 s); 5.5 s is source 8.5 s.
  EXPECT_EQ(written[45].tag, 45);
  EXPECT_EQ(written[60].tag, 120);
  EXPECT_EQ(written[75].tag, 135);
  EXPECT_EQ(written[106].tag, 182);
  EXPECT_EQ(written[165].tag, 255);
}

TEST(RenderLoop, TheCameraHoldsItsFirstFrameUntilItsStartAndThenFollowsSourceTime) {
  LoopRun run;
  run.backend.videos["camera.mp4"] = StreamShape{.width = 32, .height = 24, .fps = 30, .frames = 300};
  run.params.camera_video = "/nonexistent/rec/camera.mp4";
  run.params.camera_start = 2;
  ASSERT_TRUE(run.go().result);
  const auto& drawn = run.backend.log.drawn;
  ASSERT_EQ(drawn.size(), 300u);
  for (size_t i : {0u, 30u, 59u}) EXPECT_EQ(drawn[i].camera, 0) << i;
  EXPECT_EQ(drawn[60].camera, 0);
  EXPECT_EQ(drawn[90].camera, 30);
  EXPECT_EQ(drawn[90].screen, 90);
  EXPECT_FLOAT_EQ(drawn[90].draw.camera_aspect, 32.0f / 24.0f);
  // A camera frame is uploaded once, when it becomes current.
  const auto& uploads = run.backend.log.camera_uploads;
  for (size_t i = 1; i < uploads.size(); ++i) EXPECT_LT(uploads[i - 1], uploads[i]);
  EXPECT_EQ(uploads.back(), 239);
}

TEST(RenderLoop, ACameraThatFailsToOpenIsLeftOut) {
  LoopRun run;
  run.params.camera_video = "/nonexistent/rec/missing.mp4";
  ASSERT_TRUE(run.go().result);
  EXPECT_EQ(run.backend.log.written.size(), 300u);
  EXPECT_EQ(run.backend.log.drawn[10].camera, -1);
  EXPECT_FALSE(run.backend.log.drawn[10].draw.camera_shown);
}

TEST(RenderLoop, ACursorSyncOffsetShowsTheSampleOfALaterRecordedFrame) {
  LoopRun run;
  run.metadata = metadata_of(2, 60);
  run.metadata.display_points_width = 1000;
  run.metadata.display_points_height = 1000;
  for (uint64_t k = 0; k < 120; ++k)
    run.metadata.frame_events.push_back({k, double(k), 10, records::CursorType::arrow});
  run.params.cursor_smoothing = 0;
  run.params.cursor_hide_when_idle = false;
  run.sync_offset = 100;
  ASSERT_TRUE(run.go().result);
  const auto& drawn = run.backend.log.drawn;
  // Output frame 30 is source 1 s: recorded frame 60, shown with the sample of frame 66.
  EXPECT_NEAR(drawn[30].draw.cursor.x * 1000, 66, 1e-3);
  EXPECT_NEAR(drawn[0].draw.cursor.x * 1000, 6, 1e-3);
}

TEST(RenderLoop, SubtitlesFollowSourceTimeAcrossACut) {
  LoopRun run;
  run.params.removed_segments = {{2, 4}};
  run.params.subtitle_style.enabled = true;
  run.params.subtitle_cues = {{"a", 0, 1000, "first"}, {"b", 4000, 5000, "  after the cut "}};
  ASSERT_TRUE(run.go().result);
  const auto& drawn = run.backend.log.drawn;
  ASSERT_TRUE(drawn[15].draw.subtitle);
  EXPECT_EQ(drawn[15].draw.subtitle->text, "first");
  EXPECT_FALSE(drawn[45].draw.subtitle);
  ASSERT_TRUE(drawn[75].draw.subtitle);  // output 2.5 s = source 4.5 s
  EXPECT_EQ(drawn[75].draw.subtitle->text, "after the cut");
}

TEST(RenderLoop, FailuresBeforeTheFirstFrame) {
  struct Case {
    const char* name;
    std::function<void(LoopRun&)> setup;
    const char* text;
  };
  const Case cases[] = {
      {"trim past the end", [](LoopRun& r) { r.params.trim_start = 5, r.metadata = metadata_of(3); },
       "Timeline cannot remove every video segment"},
      {"no precise duration", [](LoopRun& r) { r.metadata.precise_duration.reset(); },
       "Timeline cannot remove every video segment"},
      {"a stream without frames", [](LoopRun& r) { r.backend.videos["raw.mp4"].frames = 0; },
       "Decoder returned no video frames"},
      {"a video that does not open", [](LoopRun& r) { r.backend.videos.clear(); },
       "Failed to open the video for decoding: no such video: raw.mp4"},
  };
  for (const Case& c : cases) {
    LoopRun run;
    c.setup(run);
    run.go();
    ASSERT_FALSE(run.result) << c.name;
    EXPECT_EQ(run.result.error().to_string(), c.text) << c.name;
    EXPECT_TRUE(run.backend.log.written.empty()) << c.name;
  }
}

}  // namespace
}  // namespace pv::export_render
