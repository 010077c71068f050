#pragma once
// Test helper: a backend of synthetic frames. Each decoded frame is a 1x1 texture whose first byte is its
// number in the stream; the composer records what it was given and hands back a frame tagged with the screen
// frame it drew; the sink records stamps and tags.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "export/render/export_backend.h"

namespace pv::export_render::testing {

inline os::gpu::TexturePtr tagged_texture(uint8_t tag) {
  auto texture = std::make_shared<os::gpu::Texture2D>(nullptr, os::gpu::TextureDesc{1, 1});
  texture->pixels(0)[0] = tag;
  return texture;
}
inline uint8_t tag_of(const os::gpu::Texture2D& texture) { return texture.pixels(0)[0]; }

struct StreamShape {
  uint32_t width = 64, height = 36;
  uint32_t fps = 30;
  uint32_t frames = 300;
};

struct FakeLog {
  std::vector<int> screen_uploads, camera_uploads;  // tags
  struct Drawn {
    int screen = -1, camera = -1;
    FrameDraw draw;
  };
  std::vector<Drawn> drawn;
  struct Written {
    int64_t time = 0, duration = 0;
    int tag = -1;
  };
  std::vector<Written> written;
  int finalized = 0;
  int audio_runs = 0;
  export_tools::ExportAudioJob audio_job;
  std::vector<std::string> opened;
  std::function<void(uint64_t)> after_write;  // called with the number of frames written
};

class FakeSource final : public FrameSource {
public:
  FakeSource(StreamShape shape) : shape_(shape) {}
  uint32_t width() const override { return shape_.width; }
  uint32_t height() const override { return shape_.height; }
  Result<std::optional<SourceFrame>> read_frame() override {
    if (next_ >= shape_.frames) return std::optional<SourceFrame>();
    SourceFrame frame{tagged_texture(static_cast<uint8_t>(next_ % 256)),
                      static_cast<int64_t>(next_) * 10'000'000 / shape_.fps};
    ++next_;
    return std::optional<SourceFrame>(std::move(frame));
  }

private:
  StreamShape shape_;
  uint32_t next_ = 0;
};

class FakeComposer final : public FrameComposer {
public:
  explicit FakeComposer(FakeLog& log) : log_(log) {}
  Status prepare_screen_surface(uint32_t, uint32_t) override { return ok(); }
  bool prepare_camera_surface(uint32_t w, uint32_t h) override {
    camera_size_ = {w, h};
    return true;
  }
  std::optional<std::pair<uint32_t, uint32_t>> camera_surface_size() const override { return camera_size_; }
  Status prepare_output_surface() override { return ok(); }
  Status upload_screen(const SourceFrame& frame) override {
    screen_ = tag_of(*frame.texture);
    log_.screen_uploads.push_back(screen_);
    return ok();
  }
  Status upload_camera(const SourceFrame& frame) override {
    camera_ = tag_of(*frame.texture);
    log_.camera_uploads.push_back(camera_);
    return ok();
  }
  Status render(const FrameDraw& draw, const export_rules::RenderStyle&) override {
    log_.drawn.push_back({screen_, draw.camera_shown ? camera_ : -1, draw});
    return ok();
  }
  Result<os::gpu::TexturePtr> finish_frame() override { return tagged_texture(static_cast<uint8_t>(screen_)); }

private:
  FakeLog& log_;
  int screen_ = -1, camera_ = -1;
  std::optional<std::pair<uint32_t, uint32_t>> camera_size_;
};

class FakeSink final : public FrameSink {
public:
  explicit FakeSink(FakeLog& log) : log_(log) {}
  Status write(const os::gpu::TexturePtr& frame, int64_t time, int64_t duration, bool,
               std::chrono::nanoseconds* write_time) override {
    if (write_time) *write_time = std::chrono::milliseconds(1);
    log_.written.push_back({time, duration, tag_of(*frame)});
    if (log_.after_write) log_.after_write(log_.written.size());
    return ok();
  }
  Status finalize() override {
    ++log_.finalized;
    return ok();
  }

private:
  FakeLog& log_;
};

class FakeBackend final : public ExportBackend {
public:
  FakeLog log;
  std::map<std::string, StreamShape> videos;  // by file name; others fail to open

  Result<std::unique_ptr<FrameComposer>> create_composer(export_compositor::GpuRendererConfig, uint32_t,
                                                         uint32_t) override {
    return std::unique_ptr<FrameComposer>(std::make_unique<FakeComposer>(log));
  }
  Status open_media_device() override { return ok(); }
  Result<std::unique_ptr<FrameSource>> open_video(const std::filesystem::path& path) override {
    log.opened.push_back(path.filename().string());
    auto found = videos.find(path.filename().string());
    if (found == videos.end()) return Error("no such video: " + path.filename().string());
    return std::unique_ptr<FrameSource>(std::make_unique<FakeSource>(found->second));
  }
  Result<std::unique_ptr<FrameSink>> create_sink(const std::filesystem::path&, uint32_t, uint32_t, uint32_t,
                                                 uint32_t) override {
    return std::unique_ptr<FrameSink>(std::make_unique<FakeSink>(log));
  }
  Status finish_audio(const export_tools::ExportAudioJob& job, const pv::ExportCancelFlag&) override {
    ++log.audio_runs;
    log.audio_job = job;
    return ok();
  }
};

}  // namespace pv::export_render::testing
