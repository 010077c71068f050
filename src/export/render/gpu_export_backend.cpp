#include "export/render/gpu_export_backend.h"

#include <functional>
#include <string>

#include <fmt/format.h>

#include "export/compositor/compositor_choice.h"
#include "export/compositor/frame_surfaces.h"
#include "diagnostics/diagnostic_log.h"
#include "export/render/cpu_composer.h"
#include "export/render/export_log.h"
#include "export/rules/render_rules.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "media_io/video_file_reader.h"
#include "os/media/cores.h"

namespace pv::export_render {

namespace {

// Composed frames in flight at once: the queue to the encoder, the one it writes and the one being read back.
constexpr size_t output_ring_size = 6;

class DecoderSource final : public FrameSource {
public:
  explicit DecoderSource(media_io::MfDecoder decoder) : decoder_(std::move(decoder)) {}
  uint32_t width() const override { return decoder_.width(); }
  uint32_t height() const override { return decoder_.height(); }
  Result<std::optional<SourceFrame>> read_frame() override {
    PV_TRY(std::optional<media_io::DecodedFrame> frame, decoder_.read_frame());
    if (!frame) return std::optional<SourceFrame>();
    return std::optional<SourceFrame>(SourceFrame{std::move(frame->texture), frame->timestamp});
  }

private:
  media_io::MfDecoder decoder_;
};

class RendererComposer final : public FrameComposer {
public:
  RendererComposer(std::unique_ptr<export_compositor::GpuRenderer> renderer, const os::gpu::Device* frame_owner)
      : renderer_(std::move(renderer)), frame_owner_(frame_owner) {}

  void set_frame_owner(const os::gpu::Device* owner) { frame_owner_ = owner; }

  Status prepare_screen_surface(uint32_t width, uint32_t height) override {
    PV_TRY(auto surface, export_compositor::DxInputSurface::create(*renderer_, width, height));
    screen_.emplace(std::move(surface));
    return ok();
  }
  bool prepare_camera_surface(uint32_t width, uint32_t height) override {
    auto surface = export_compositor::DxInputSurface::create(*renderer_, width, height);
    if (!surface) return false;
    camera_.emplace(std::move(*surface));
    return true;
  }
  std::optional<std::pair<uint32_t, uint32_t>> camera_surface_size() const override {
    if (!camera_) return std::nullopt;
    return std::pair{camera_->width(), camera_->height()};
  }
  Status prepare_output_surface() override {
    PV_TRY(auto surface,
           export_compositor::DxOutputSurface::create(*renderer_, renderer_->output_width(), renderer_->output_height(),
                                                      frame_owner_, output_ring_size));
    output_.emplace(std::move(surface));
    return ok();
  }
  Status upload_screen(const SourceFrame& frame) override {
    screen_uploaded_ = true;
    return screen_->update(*frame.texture);
  }
  Status upload_camera(const SourceFrame& frame) override { return camera_->update(*frame.texture); }
  Status render(const FrameDraw& draw, const export_rules::RenderStyle& style) override {
    renderer_->zoom_motion_blur(draw.zoom, draw.zoom_previous, draw.zoom_motion_blur);
    renderer_->cursor_motion_blur(draw.cursor.x, draw.cursor.y, draw.cursor_previous_x, draw.cursor_previous_y,
                                  draw.recording_fps, draw.cursor_blur_strength);
    const os::gpu::GlTexture* camera = draw.camera_shown && camera_ ? &camera_->texture() : nullptr;
    if (!screen_uploaded_) renderer_->source_unchanged();
    screen_uploaded_ = false;
    return renderer_->render_composited_frame(screen_->texture(), output_->target(), draw.zoom, draw.cursor,
                                              draw.overlay, draw.subtitle, style, camera, draw.camera_aspect);
  }
  Result<os::gpu::TexturePtr> finish_frame() override { return output_->read_back(); }

private:
  std::unique_ptr<export_compositor::GpuRenderer> renderer_;
  const os::gpu::Device* frame_owner_;
  std::optional<export_compositor::DxInputSurface> screen_, camera_;
  std::optional<export_compositor::DxOutputSurface> output_;
  bool screen_uploaded_ = false;  // since the last frame was drawn
};

class EncoderSink final : public FrameSink {
public:
  explicit EncoderSink(media_io::MfEncoder encoder) : encoder_(std::move(encoder)) {}
  Status write(const os::gpu::TexturePtr& frame, int64_t time, int64_t duration, bool repeat,
               std::chrono::nanoseconds* write_time) override {
    if (!repeat) return media_io::dxgi_texture_sample(*encoder_, frame, time, duration, write_time);
    const auto started = std::chrono::steady_clock::now();
    Status written = media_io::dxgi_texture_sample_repeated(*encoder_, frame, time, duration);
    if (write_time) *write_time = std::chrono::steady_clock::now() - started;
    return written;
  }
  Status finalize() override {
    if (!encoder_) return Error("The encoder was finalized already");
    media_io::MfEncoder encoder = std::move(*encoder_);
    encoder_.reset();
    return media_io::mf_sink_writer_finalize(std::move(encoder));
  }

private:
  std::optional<media_io::MfEncoder> encoder_;
};

class GpuExportBackend final : public ExportBackend {
public:
  // The GL renderer unless its driver is a software rasterizer (or no GL context opens), where the CPU renderer
  // composes for less; the setting forces either.
  Result<std::unique_ptr<FrameComposer>> create_composer(export_compositor::GpuRendererConfig config,
                                                         uint32_t video_width, uint32_t video_height) override {
    using export_compositor::CompositorKind;
    const std::optional<std::string> setting = export_compositor::compositor_setting();
    const std::optional<CompositorKind> forced = export_compositor::forced_compositor(setting.value_or(""));
    std::string reason = "forced by " + std::string(export_compositor::export_compositor_env);
    if (forced != CompositorKind::cpu) {
      auto renderer = export_compositor::GpuRenderer::create(config);
      if (!renderer && forced == CompositorKind::gpu) return std::move(renderer).error();
      if (renderer && (forced == CompositorKind::gpu ||
                       !export_compositor::is_software_rasterizer((*renderer)->device().adapter().renderer))) {
        log_choice(CompositorKind::gpu, forced ? reason : "GL renderer " + (*renderer)->device().adapter().renderer);
        (*renderer)->set_video_size(video_width, video_height);
        auto composer = std::make_unique<RendererComposer>(std::move(*renderer), nullptr);
        set_frame_owner_ = [c = composer.get()](const os::gpu::Device* owner) { c->set_frame_owner(owner); };
        cpu_composer_ = false;
        return std::unique_ptr<FrameComposer>(std::move(composer));
      }
      reason = renderer ? "GL renderer " + (*renderer)->device().adapter().renderer + " is a software rasterizer"
                        : "no GL context: " + renderer.error().to_string();
    }
    PV_TRY(auto renderer,
           export_compositor::CpuRenderer::create(std::move(config), static_cast<unsigned>(os::media::usable_cores())));
    log_choice(CompositorKind::cpu, reason);
    renderer->set_video_size(video_width, video_height);
    auto composer = std::make_unique<CpuComposer>(std::move(renderer));
    set_frame_owner_ = [c = composer.get()](const os::gpu::Device* owner) { c->set_frame_owner(owner); };
    cpu_composer_ = true;
    return std::unique_ptr<FrameComposer>(std::move(composer));
  }
  Status open_media_device() override {
    PV_TRY(device_, media_io::create_d3d11_device());
    if (set_frame_owner_) set_frame_owner_(device_.device.get());
    return ok();
  }
  Result<std::unique_ptr<FrameSource>> open_video(const std::filesystem::path& path) override {
    PV_TRY(auto decoder, media_io::MfDecoder::open(media_io::strip_verbatim_prefix(path), device_.device_manager));
    return std::unique_ptr<FrameSource>(std::make_unique<DecoderSource>(std::move(decoder)));
  }
  Result<std::unique_ptr<FrameSink>> create_sink(const std::filesystem::path& path, uint32_t width, uint32_t height,
                                                 uint32_t frame_rate, uint32_t bitrate) override {
    PV_TRY(auto encoder, media_io::mf_sink_writer_new(
                             path, width, height, width, height, frame_rate, bitrate, device_.device_manager,
                             media_io::MfContainerLayout::ordinary, {},
                             export_rules::export_encoder_threads(os::media::usable_cores(), cpu_composer_)));
    return std::unique_ptr<FrameSink>(std::make_unique<EncoderSink>(std::move(encoder)));
  }
  Status finish_audio(const export_tools::ExportAudioJob& job, const pv::ExportCancelFlag& cancel) override {
    return export_tools::finish_export_audio(job, cancel);
  }

private:
  static void log_choice(export_compositor::CompositorKind kind, const std::string& reason) {
    diagnostics::log_info(export_log_target, fmt::format("Export compositor: {} ({})",
                                                         export_compositor::compositor_kind_name(kind), reason));
  }

  media_io::D3d11Device device_;
  std::function<void(const os::gpu::Device*)> set_frame_owner_;  // of the composer made last
  bool cpu_composer_ = false;                                    // the composer made last is the CPU one
};

}  // namespace

std::unique_ptr<ExportBackend> make_gpu_export_backend() { return std::make_unique<GpuExportBackend>(); }

}  // namespace pv::export_render
