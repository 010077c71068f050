// Real exports of small generated recordings: the real decoder, GL renderer, H.264 writer and audio mux.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "export/tools/media_test_support.h"
#include "export/render/gpu_export_backend.h"
#include "export/render/render_loop.h"
#include "export/render/zero_copy_export.h"
#include "os/process/process.h"

namespace pv::export_render {
namespace {

namespace fs = std::filesystem;

class MediaExport : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pv-media-export-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A recording of the given lavfi video graph with a 440 Hz tone.
  fs::path make_source(const std::string& graph, double seconds) {
    const fs::path path = dir_ / "raw.mp4";
    pv::testing::run_real(
        "ffmpeg", {"-y", "-f", "lavfi", "-i", graph, "-f", "lavfi", "-i",
                   "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(seconds), "-c:v", "libx264",
                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path.string()});
    return path;
  }

  // Every frame of a video as raw pixels of the given format (gray: 1 byte, rgb24: 3 bytes per pixel).
  std::string decode(const fs::path& video, const std::string& pix_fmt) {
    auto out = os::run({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-i", video.string(), "-f", "rawvideo",
                        "-pix_fmt", pix_fmt, "-"});
    EXPECT_TRUE(out && out->status.success());
    return out ? out->stdout_text : std::string();
  }

  static records::RecordingMetadata metadata(double seconds) {
    records::RecordingMetadata m;
    m.screen_width = 320;
    m.screen_height = 180;
    m.frame_rate = 30;
    m.precise_duration = seconds;
    return m;
  }
  static ExportRenderParams params(uint32_t fps) {
    ExportRenderParams p;
    p.output_width = 320;
    p.output_height = 180;
    p.video_width = 320;
    p.video_height = 180;
    p.frame_rate = fps;
    p.render_cursor = false;
    p.click_effect = false;
    p.show_shortcuts = false;
    p.cancel_flag = pv::new_cancel_flag();
    return p;
  }

  fs::path dir_;
};

double mean_of_centre(const std::string& frames, size_t index, uint32_t w, uint32_t h) {
  const size_t base = index * w * h;
  double sum = 0;
  int n = 0;
  for (uint32_t y = h / 4; y < 3 * h / 4; ++y)
    for (uint32_t x = w / 4; x < 3 * w / 4; ++x, ++n) sum += static_cast<unsigned char>(frames[base + y * w + x]);
  return sum / n;
}

TEST_F(MediaExport, CutsAndSpeedPickTheRightSourceFramesAndTheSoundIsKept) {
  const fs::path source = make_source("color=s=320x180:r=30:d=10,format=gray,geq=lum='20+20*floor(N/30)'", 10);
  const fs::path out = dir_ / "composited.mp4";
  auto p = params(30);
  p.removed_segments = {{2, 4}};
  p.speed_segments = {{5, 7, 2}};
  std::vector<nlohmann::json> progress;
  ExportProgressEmitter emitter{[&](const std::string&, const nlohmann::json& j) { progress.push_back(j); }, 210,
                                false};
  Status done = run_zero_copy_export(source, metadata(10), out, p, {}, 0, emitter);
  ASSERT_TRUE(done) << done.error().to_string();
  EXPECT_FALSE(fs::exists(dir_ / "composited.temp.mp4"));
  EXPECT_EQ(pv::testing::probe(out, "v:0", "nb_read_frames", true), "210");
  EXPECT_EQ(pv::testing::probe(out, "a:0", "codec_type"), "audio");
  const std::string frames = decode(out, "gray");
  ASSERT_EQ(frames.size(), size_t{210} * 320 * 180);
  struct Case {
    size_t frame;
    double grey;
  };
  for (const Case& c : {Case{45, 40}, Case{75, 100}, Case{106, 140}, Case{165, 180}})
    EXPECT_NEAR(mean_of_centre(frames, c.frame, 320, 180), c.grey, 4) << "frame " << c.frame;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["percent"], 99.0);
}

TEST_F(MediaExport, TheTopOfTheSourceStaysOnTop) {
  const fs::path source =
      make_source("color=c=red:s=320x90:r=30:d=2[a];color=c=blue:s=320x90:r=30:d=2[b];[a][b]vstack", 2);
  const fs::path out = dir_ / "composited.mp4";
  Status done = run_zero_copy_export(source, metadata(2), out, params(30), {}, 0, {});
  ASSERT_TRUE(done) << done.error().to_string();
  const std::string frames = decode(out, "rgb24");
  ASSERT_GE(frames.size(), size_t{320} * 180 * 3);
  auto pixel = [&](uint32_t x, uint32_t y, int channel) {
    return static_cast<unsigned char>(frames[(size_t{y} * 320 + x) * 3 + channel]);
  };
  EXPECT_GT(pixel(160, 20, 0), 200);
  EXPECT_LT(pixel(160, 20, 2), 60);
  EXPECT_GT(pixel(160, 160, 2), 200);
  EXPECT_LT(pixel(160, 160, 0), 60);
}

// The real decoder and renderer with a sink that keeps the composed frames (the encoder is lossy).
class KeepingBackend final : public ExportBackend {
public:
  std::vector<std::vector<uint8_t>> frames;
  Result<std::unique_ptr<FrameComposer>> create_composer(export_compositor::GpuRendererConfig c, uint32_t w,
                                                         uint32_t h) override {
    return real_->create_composer(std::move(c), w, h);
  }
  Status open_media_device() override { return real_->open_media_device(); }
  Result<std::unique_ptr<FrameSource>> open_video(const fs::path& path) override { return real_->open_video(path); }
  Result<std::unique_ptr<FrameSink>> create_sink(const fs::path&, uint32_t, uint32_t, uint32_t, uint32_t) override {
    return std::unique_ptr<FrameSink>(std::make_unique<Sink>(frames));
  }
  Status finish_audio(const export_tools::ExportAudioJob&, const pv::ExportCancelFlag&) override { return ok(); }

private:
  struct Sink final : FrameSink {
    explicit Sink(std::vector<std::vector<uint8_t>>& kept) : kept_(kept) {}
    Status write(const os::gpu::TexturePtr& frame, int64_t, int64_t, bool, std::chrono::nanoseconds*) override {
      const auto pixels = frame->pixels(0);
      kept_.emplace_back(pixels.begin(), pixels.end());
      return ok();
    }
    Status finalize() override { return ok(); }
    std::vector<std::vector<uint8_t>>& kept_;
  };
  std::unique_ptr<ExportBackend> real_ = make_gpu_export_backend();
};

TEST_F(MediaExport, ASourceFrameShownTwiceIsComposedIntoTwoEqualFrames) {
  const fs::path source = make_source("testsrc=size=320x180:rate=30:duration=2", 2);
  KeepingBackend backend;
  Status done = run_export(backend, source, metadata(2), dir_ / "composited.mp4", params(60), {}, 0, {});
  ASSERT_TRUE(done) << done.error().to_string();
  ASSERT_EQ(backend.frames.size(), 120u);
  for (size_t pair = 0; pair < 60; ++pair) EXPECT_EQ(backend.frames[2 * pair], backend.frames[2 * pair + 1]) << pair;
  EXPECT_NE(backend.frames[0], backend.frames[2]);
}

TEST_F(MediaExport, ACancelledExportFailsAndLeavesNoComposite) {
  const fs::path source = make_source("testsrc=size=320x180:rate=30:duration=2", 2);
  const fs::path out = dir_ / "composited.mp4";
  auto p = params(30);
  ExportProgressEmitter emitter{[&](const std::string&, const nlohmann::json&) { p.cancel_flag->store(true); }, 60,
                                false};
  Status done = run_zero_copy_export(source, metadata(2), out, p, {}, 0, emitter);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().to_string(), "EXPORT_CANCELLED");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::exists(dir_ / "composited.temp.mp4"));  // closed by the finalize, left for the folder's removal
}

}  // namespace
}  // namespace pv::export_render
