#include "compositor/gpu_renderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor/compositor_shader.h"

namespace pv::compositor {
namespace {

using os::gpu::GlDevice;
using os::gpu::GlTexture;
using os::gpu::PixelOrder;

Result<std::unique_ptr<GlTexture>> texture_from(GlDevice& device, const RgbaImage& image, const char* label) {
  if (image.pixels.size() != size_t{image.width} * image.height * 4)
    return Error(std::string("The ") + label + " image holds " + std::to_string(image.pixels.size()) +
                 " bytes, not " + std::to_string(size_t{image.width} * image.height * 4));
  auto texture = device.create_texture(image.width, image.height, PixelOrder::rgba);
  if (!texture) return std::move(texture).error().context(std::string("Failed to create the ") + label);
  PV_TRY_STATUS(device.upload(**texture, image.pixels, size_t{image.width} * 4));
  return texture;
}

Result<std::unique_ptr<GlTexture>> blank_texture(GlDevice& device, uint32_t width, uint32_t height, const char* label) {
  RgbaImage zeros{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)};
  return texture_from(device, zeros, label);
}

}  // namespace

RgbaImage plain_shortcut_box() {
  constexpr uint32_t w = shortcut_texture_width, h = shortcut_texture_height;
  constexpr float radius = 24;
  RgbaImage box{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 0)};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      float dx = std::max({radius - (static_cast<float>(x) + 0.5f), (static_cast<float>(x) + 0.5f) - (w - radius), 0.0f});
      float dy = std::max({radius - (static_cast<float>(y) + 0.5f), (static_cast<float>(y) + 0.5f) - (h - radius), 0.0f});
      float coverage = std::clamp(radius + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      uint8_t* p = &box.pixels[(size_t{y} * w + x) * 4];
      p[0] = p[1] = p[2] = 24;
      p[3] = static_cast<uint8_t>(std::lround(coverage * 0.85f * 255));
    }
  }
  return box;
}

Result<std::unique_ptr<GpuRenderer>> GpuRenderer::create(GpuRendererConfig config) {
  std::unique_ptr<GpuRenderer> r(new GpuRenderer());
  PV_TRY(r->device_, GlDevice::open());
  spdlog::info("Using GPU Adapter: {}", r->device_->adapter_text());
  GlDevice& device = *r->device_;
  r->output_width_ = config.output_width;
  r->output_height_ = config.output_height;
  r->video_width_ = config.output_width;
  r->video_height_ = config.output_height;
  PV_TRY(r->cursor_, texture_from(device, config.cursor_atlas, "Cursor Texture"));
  if (config.background_image) {
    PV_TRY(r->background_, texture_from(device, *config.background_image, "Background Texture"));
  } else {
    PV_TRY(r->background_, blank_texture(device, 1, 1, "Background Texture"));
  }
  PV_TRY(r->default_camera_, blank_texture(device, 1, 1, "Default Camera Texture"));
  PV_TRY(r->shortcut_, blank_texture(device, shortcut_texture_width, shortcut_texture_height, "Shortcut Texture"));
  PV_TRY(r->subtitle_, blank_texture(device, std::max(config.output_width, 1u), std::max(config.output_height, 1u),
                                     "Subtitle Texture"));
  PV_TRY(r->uniform_buffer_, device.create_uniform_buffer(sizeof(Uniforms)));
  PV_TRY(auto blur, BlurResources::create(device));
  r->blur_.emplace(std::move(blur));
  auto program = device.create_render_program(compositor_vertex_source(), compositor_fragment_source());
  if (!program) return std::move(program).error().context("Failed to build the compositor program");
  r->program_ = std::move(*program);
  r->painters_ = std::move(config.painters);
  return r;
}

void GpuRenderer::set_video_size(uint32_t width, uint32_t height) {
  video_width_ = std::max(width, 1u);
  video_height_ = std::max(height, 1u);
}

void GpuRenderer::zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled) {
  ZoomMotion m = compositor::zoom_motion_blur(current, previous, enabled);
  motion_.ratio = m.ratio;
  motion_.x = m.x;
  motion_.y = m.y;
}

void GpuRenderer::cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                                     float strength) {
  CursorMotion m = compositor::cursor_motion_blur(current_x, current_y, previous_x, previous_y, fps, strength);
  motion_.cursor_x = m.x;
  motion_.cursor_y = m.y;
}

Status GpuRenderer::update_shortcut_texture(const RgbaImage& label) {
  if (label.width != shortcut_texture_width || label.height != shortcut_texture_height ||
      label.pixels.size() != size_t{label.width} * label.height * 4)
    return Error("A shortcut label image must be 512x96 RGBA");
  return device_->upload(*shortcut_, label.pixels, size_t{label.width} * 4);
}

Status GpuRenderer::update_subtitle_texture(const RgbaImage& layer) {
  if (layer.width != subtitle_->width() || layer.height != subtitle_->height() ||
      layer.pixels.size() != size_t{layer.width} * layer.height * 4)
    return Error("A subtitle layer must be " + std::to_string(subtitle_->width()) + "x" +
                 std::to_string(subtitle_->height()) + " RGBA");
  return device_->upload(*subtitle_, layer.pixels, size_t{layer.width} * 4);
}

Status GpuRenderer::refresh_shortcut(const OverlayState& overlay) {
  if (!overlay.shortcut_label || overlay.shortcut_label == last_label_) return ok();
  RgbaImage image = painters_.shortcut_label ? painters_.shortcut_label(*overlay.shortcut_label) : plain_shortcut_box();
  PV_TRY_STATUS(update_shortcut_texture(image));
  last_label_ = overlay.shortcut_label;
  return ok();
}

Status GpuRenderer::refresh_subtitle(const SubtitleFrame* subtitle) {
  if (!subtitle || !painters_.subtitle || (last_subtitle_ && *last_subtitle_ == *subtitle)) return ok();
  PV_TRY_STATUS(update_subtitle_texture(painters_.subtitle(*subtitle, subtitle_->width(), subtitle_->height())));
  last_subtitle_ = *subtitle;
  return ok();
}

Status GpuRenderer::render_composited_frame(const GlTexture& source, GlTexture& target, const ZoomState& zoom,
                                            const CursorState& cursor, const OverlayState& overlay,
                                            const SubtitleFrame* subtitle, const RenderStyle& style,
                                            const GlTexture* camera, float camera_aspect) {
  PV_TRY_STATUS(refresh_shortcut(overlay));
  PV_TRY_STATUS(refresh_subtitle(subtitle));
  FrameInputs in;
  in.output_width = output_width_;
  in.output_height = output_height_;
  in.video_width = video_width_;
  in.video_height = video_height_;
  in.zoom = zoom;
  in.cursor = cursor;
  in.overlay = overlay;
  in.style = style;
  in.subtitle_shown = subtitle && subtitles_drawn();
  in.camera_aspect = camera_aspect;
  in.frame_counter = frame_counter_;
  in.motion = motion_;
  last_uniforms_ = build_uniforms(in);
  uint8_t bytes[sizeof(Uniforms)];
  std::memcpy(bytes, &last_uniforms_, sizeof bytes);
  device_->write_buffer(*uniform_buffer_, bytes);

  const GlTexture* blurred = &blur_->placeholder();
  if (style.background_mode > 1.5f && style.background_mode <= 2.5f) {
    PV_TRY(blurred, blur_->run(*device_, source, video_width_, video_height_, style.blur_amount));
  }
  os::gpu::SampledTexture bindings[] = {
      {unit_video, &source},           {unit_cursor, cursor_.get()},    {unit_blurred, blurred},
      {unit_background, background_.get()}, {unit_camera, camera ? camera : default_camera_.get()},
      {unit_shortcut, shortcut_.get()}, {unit_subtitle, subtitle_.get()},
  };
  device_->draw_strip(*program_, target, *uniform_buffer_, bindings);
  ++frame_counter_;
  return ok();
}

}  // namespace pv::compositor
