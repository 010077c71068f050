#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "export/tools/audio_mux_arguments.h"
#include "export/tools/export_audio.h"
#include "export/tools/fake_ffmpeg_test_support.h"
#include "export/tools/media_test_support.h"
#include "media/log_capture.h"

namespace fs = std::filesystem;
using namespace pv::export_tools;
using pv::testing::FakeFfmpeg;
using pv::testing::make_video;
using pv::testing::probe;
using Args = std::vector<std::string>;

namespace {

struct AudioFixture {
  pv::os::ScopedTempDir dir{"pv-export-audio"};
  pv::ExportCancelFlag cancel{false};

  ExportAudioJob job(double trim_start, double trim_end) const {
    ExportAudioJob j;
    j.audio_source = dir.path / "raw.mp4";
    j.temporary_video = dir.path / "composited.temp.mp4";
    j.composited = dir.path / "composited.mp4";
    j.trim_start = trim_start;
    j.trim_end = trim_end;
    return j;
  }
  MuxPaths paths(bool clicks = false) const {
    ExportAudioJob j = job(0, 0);
    return {j.audio_source, j.temporary_video,
            clicks ? std::optional<fs::path>(click_track_path(j.temporary_video)) : std::nullopt, j.composited};
  }
};

double seconds_of(const std::string& text) { return text.empty() ? -1 : std::stod(text); }

}  // namespace

TEST(ExportAudio, WorkedTimelineCutsAndSpeedsTheAudioLikeTheVideo) {
  FakeFfmpeg tool;
  AudioFixture f;
  pv::testing::make_recording(f.dir.path / "raw.mp4", 10, 10);
  make_video(f.dir.path / "composited.temp.mp4", "320x240", 30, 7);
  ExportAudioJob job = f.job(0, 10);
  job.removed_segments = {{2, 4}};
  job.speed_segments = {{5, 7, 2}};
  pv::testing::LogCapture log;
  pv::Status done = finish_export_audio(job, f.cancel);
  ASSERT_TRUE(done) << done.error().to_string();
  auto calls = tool.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], audio_probe_arguments(job.audio_source));
  EXPECT_EQ(calls[1], timeline_mux_arguments(f.paths(), true, {{0, 2, 1}, {4, 5, 1}, {5, 7, 2}, {7, 10, 1}}, 1.0));
  EXPECT_NE(std::find(calls[1].begin(), calls[1].end(),
                      "[0:a]atrim=start=0.000:end=2.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=1[a0];"
                      "[0:a]atrim=start=4.000:end=5.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=1[a1];"
                      "[0:a]atrim=start=5.000:end=7.000,asetpts=PTS-STARTPTS,atempo=2.000,volume=1[a2];"
                      "[0:a]atrim=start=7.000:end=10.000,asetpts=PTS-STARTPTS,atempo=1.000,volume=1[a3];"
                      "[a0][a1][a2][a3]concat=n=4:v=0:a=1,apad[a]"),
            calls[1].end());
  EXPECT_TRUE(log.contains("info Muxing trimmed audio from original: 0.000s -> 10.000s"));
  EXPECT_EQ(probe(job.composited, "v:0", "codec_name,nb_read_frames", true), "h264,210");
  EXPECT_NEAR(seconds_of(probe(job.composited, "a:0", "duration")), 7.0, 0.1);
}

TEST(ExportAudio, TrimOnlyNeedsNoProbe) {
  FakeFfmpeg tool;
  AudioFixture f;
  pv::testing::make_recording(f.dir.path / "raw.mp4", 5, 5);
  make_video(f.dir.path / "composited.temp.mp4", "320x240", 30, 2.75);
  struct Case {
    const char* what;
    std::vector<pv::records::ExportStudioSpeedSegment> speed;
  } cases[] = {{"no segments", {}}, {"a rate of 1.0005 is no speed change", {{2, 3, 1.0005}}}};
  int before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportAudioJob job = f.job(1.5, 4.25);
    job.audio_volume = 0.5;
    job.speed_segments = c.speed;
    job.click_sound = true;
    job.clicks = {{0.5, 0, 0, false}, {4.5, 0, 0, true}};  // both outside the trim
    pv::Status done = finish_export_audio(job, f.cancel);
    ASSERT_TRUE(done) << done.error().to_string();
    auto calls = tool.calls();
    ASSERT_EQ(calls.size(), static_cast<size_t>(before + 1));
    EXPECT_EQ(calls.back(), trim_mux_arguments(f.paths(), true, 1.5, 4.25, 0.5));
    EXPECT_FALSE(fs::exists(tool.copied_click_track()));
    before = static_cast<int>(calls.size());
    EXPECT_EQ(probe(job.composited, "a:0", "codec_name"), "aac");
  }
}

TEST(ExportAudio, ShortSourceAudioKeepsEveryVideoFrame) {
  FakeFfmpeg tool;
  AudioFixture f;
  pv::testing::make_recording(f.dir.path / "raw.mp4", 5, 4);
  make_video(f.dir.path / "composited.temp.mp4", "320x240", 30, 5);
  struct Case {
    const char* what;
    std::vector<pv::records::ExportStudioRemovedSegment> removed;
  } cases[] = {{"trim form", {}}, {"timeline form", {{6, 7}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportAudioJob job = f.job(0, 5);
    job.removed_segments = c.removed;
    pv::Status done = finish_export_audio(job, f.cancel);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(probe(job.composited, "v:0", "nb_read_frames", true), "150");
    EXPECT_NEAR(seconds_of(probe(job.composited, "a:0", "duration")), 5.0, 0.1);
  }
}

TEST(ExportAudio, SourceWithoutAudio) {
  FakeFfmpeg tool;
  AudioFixture f;
  pv::testing::make_recording(f.dir.path / "raw.mp4", 4, 0);
  make_video(f.dir.path / "composited.temp.mp4", "320x240", 30, 3);
  struct Case {
    const char* what;
    std::vector<pv::records::ExportStudioRemovedSegment> removed;
    bool probe_expected;
  } cases[] = {{"trim form: the optional map leaves the audio out", {}, false},
               {"timeline form: the real probe finds no stream", {{3, 4}}, true}};
  size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportAudioJob job = f.job(0, 4);
    job.removed_segments = c.removed;
    pv::Status done = finish_export_audio(job, f.cancel);
    ASSERT_TRUE(done) << done.error().to_string();
    auto calls = tool.calls();
    ASSERT_EQ(calls.size(), before + (c.probe_expected ? 2 : 1));
    if (c.probe_expected) {
      EXPECT_EQ(calls.back(), timeline_mux_arguments(f.paths(), false, {{0, 3, 1}}, 1.0));
      EXPECT_EQ(std::count(calls.back().begin(), calls.back().end(), "-filter_complex"), 0);
    }
    before = calls.size();
    EXPECT_EQ(probe(job.composited, "v:0", "nb_read_frames", true), "90");
    EXPECT_EQ(probe(job.composited, "a", "codec_name"), "");
  }
}

TEST(ExportAudio, ClickTrackIsWrittenMixedAndRemoved) {
  FakeFfmpeg tool;
  AudioFixture f;
  pv::testing::make_recording(f.dir.path / "raw.mp4", 3, 3);
  make_video(f.dir.path / "composited.temp.mp4", "320x240", 30, 3);
  ExportAudioJob job = f.job(0, 3);
  job.click_sound = true;
  job.clicks = {{1.0, 0, 0, false}};
  pv::Status done = finish_export_audio(job, f.cancel);
  ASSERT_TRUE(done) << done.error().to_string();
  auto calls = tool.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], audio_probe_arguments(job.audio_source));
  EXPECT_EQ(calls[1], trim_mux_arguments(f.paths(true), true, 0, 3, 1.0));
  EXPECT_EQ(fs::file_size(tool.copied_click_track()), 288'044u);
  EXPECT_FALSE(fs::exists(click_track_path(job.temporary_video)));
  EXPECT_EQ(click_track_path(job.temporary_video).filename(), "composited.temp.clicks.wav");
  EXPECT_EQ(probe(job.composited, "a:0", "codec_name"), "aac");
}

TEST(ExportAudio, FailuresAreNamedAndTheClickTrackStillGoes) {
  FakeFfmpeg tool;
  AudioFixture f;
  tool.stderr_file("nostream",
                   "Stream map '0:a:0' matches no streams.\nTo ignore this, add a trailing '?' to the map.\n");
  tool.stderr_file("boom", "boom\xff\n");
  tool.stderr_file("none", "");
  struct Case {
    const char* what;
    std::vector<std::string> plan;
    bool removed, clicks;
    std::string error;
  } cases[] = {
      {"probe failing otherwise", {"fail 1 boom"}, true, false, "Unable to inspect source audio: boom\xEF\xBF\xBD\n"},
      {"timeline mux refuses",
       {"fail 1 nostream", "fail 1 boom"},
       true,
       true,
       "Timeline audio mux failed; refusing to discard source audio: boom\xEF\xBF\xBD\n"},
      {"trim mux refuses",
       {"fail 1 boom"},
       false,
       false,
       "Audio mux failed; refusing to create a silent export: boom\xEF\xBF\xBD\n"},
      {"trim mux with clicks refuses",
       {"exit0", "fail 2 boom"},
       false,
       true,
       "Audio mux failed; refusing to create a silent export: boom\xEF\xBF\xBD\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(tool.dir() / "count");
    auto plan = c.plan;
    for (auto& step : plan) {
      if (step == "exit0") step = "fail 0 none";
    }
    tool.plan(plan);
    ExportAudioJob job = f.job(0, 3);
    if (c.removed) job.removed_segments = {{1, 2}};
    job.click_sound = c.clicks;
    job.clicks = {{0.5, 0, 0, false}};
    pv::Status done = finish_export_audio(job, f.cancel);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().to_string(), c.error);
    EXPECT_FALSE(fs::exists(click_track_path(job.temporary_video)));
  }
}

TEST(ExportAudio, CancelAndEmptyTimeline) {
  FakeFfmpeg tool;
  AudioFixture f;
  ExportAudioJob job = f.job(0, 3);
  job.click_sound = true;
  job.clicks = {{0.5, 0, 0, false}};
  pv::ExportCancelFlag cancelled{true};
  pv::Status stopped = finish_export_audio(job, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().to_string(), "operation interrupted");
  EXPECT_FALSE(fs::exists(click_track_path(job.temporary_video)));

  tool.stderr_file("none", "");
  tool.plan({"fail 0 none"});
  job.removed_segments = {{-1, 5}};
  pv::Status empty = finish_export_audio(job, f.cancel);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(), "Timeline cannot remove every video segment");
  EXPECT_EQ(tool.call_count(), 1);  // the probe only
}

namespace {

// The RMS level in dBFS of a file's first audio stream between two times, decoded by the real tool as mono
// 16-bit samples.
double rms_dbfs(const fs::path& file, double from, double to) {
  auto out = pv::os::run({"/usr/bin/ffmpeg", "-v", "error", "-ss", three_decimals(from), "-to", three_decimals(to),
                          "-i", file.string(), "-map", "0:a:0", "-ac", "1", "-f", "s16le", "-"});
  if (!out || !out->status.success() || out->stdout_text.size() < 2) return -999;
  const std::string& bytes = out->stdout_text;
  double sum = 0;
  size_t n = bytes.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    sum += double(v) * double(v);
  }
  return 20 * std::log10(std::sqrt(sum / double(n)) / 32768.0);
}

}  // namespace

// The mux applies the factor it is given and nothing more: the recorded tone keeps its level at 1 and is 6 dB
// louder at 2, measured in the written file, in both forms of the mux.
TEST(ExportAudio, TheFactorSetsTheLevelOfTheRecordedSound) {
  AudioFixture f;
  pv::testing::make_recording(f.dir.path / "raw.mp4", 4, 4);
  make_video(f.dir.path / "composited.temp.mp4", "320x240", 30, 4);
  const double source = rms_dbfs(f.dir.path / "raw.mp4", 0.5, 3.5);
  ASSERT_GT(source, -40);
  struct Case {
    const char* what;
    double factor;
    std::vector<pv::records::ExportStudioRemovedSegment> removed;
    double expected_db;
  } cases[] = {{"trim form, unity", 1.0, {}, 0},
               {"trim form, twice", 2.0, {}, 6.02},
               {"timeline form, unity", 1.0, {{3.8, 4}}, 0},
               {"timeline form, half", 0.5, {{3.8, 4}}, -6.02}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExportAudioJob job = f.job(0, 4);
    job.audio_volume = c.factor;
    job.removed_segments = c.removed;
    pv::Status done = finish_export_audio(job, f.cancel);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_NEAR(rms_dbfs(job.composited, 0.5, 3.5) - source, c.expected_db, 1.0) << "source " << source << " dBFS";
  }
}
