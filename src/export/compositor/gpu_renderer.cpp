#include "export/compositor/gpu_renderer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>

#include "export/compositor/compositor_shader.h"

namespace pv::export_compositor {
namespace {

using os::gpu::GlDevice;
using os::gpu::GlTexture;
using os::gpu::PixelOrder;

Result<std::unique_ptr<GlTexture>> texture_from(GlDevice& device, const RgbaImage& image, const char* label) {
  if (image.pixels.size() != size_t{image.width} * image.height * 4)
    return Error(std::string("The ") + label + " image holds " + std::to_string(image.pixels.size()) + " bytes, not " +
                 std::to_string(size_t{image.width} * image.height * 4));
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

Result<std::unique_ptr<GpuRenderer>> GpuRenderer::create(GpuRendererConfig config) {
  std::unique_ptr<GpuRenderer> r(new GpuRenderer());
  PV_TRY(r->device_, GlDevice::open());
  spdlog::info("Using GPU Adapter: {}", r->device_->adapter_text());
  GlDevice& device = *r->device_;
  r->set_output_size(config.output_width, config.output_height);
  PV_TRY(r->cursor_, texture_from(device, config.cursor_atlas, "Cursor Texture"));
  if (config.background_image) {
    PV_TRY(r->background_, texture_from(device, *config.background_image, "Background Texture"));
  } else {
    PV_TRY(r->background_, blank_texture(device, 1, 1, "Background Texture"));
  }
  PV_TRY(r->default_camera_, blank_texture(device, 1, 1, "Default Camera Texture"));
  PV_TRY(r->shortcut_, blank_texture(device, export_overlays::shortcut_texture_width,
                                     export_overlays::shortcut_texture_height, "Shortcut Texture"));
  PV_TRY(r->subtitle_, blank_texture(device, std::max(config.output_width, 1u), std::max(config.output_height, 1u),
                                     "Subtitle Texture"));
  PV_TRY(r->uniform_buffer_, device.create_uniform_buffer(sizeof(Uniforms)));
  PV_TRY(auto blur, BlurResources::create(device));
  r->blur_.emplace(std::move(blur));
  // The plain frame's build is made now, so a shader that does not compile fails the construction.
  if (auto plain = r->program_for(shader_features(build_uniforms(FrameInputs{}))); !plain)
    return std::move(plain).error();
  r->subtitle_overlay_.emplace(export_overlays::load_subtitle_font(config.serif),
                               static_cast<int32_t>(r->subtitle_->width()),
                               static_cast<int32_t>(r->subtitle_->height()));
  return r;
}

Status GpuRenderer::update_shortcut_texture(const export_rules::RgbaImage& label) {
  if (label.width != shortcut_->width() || label.height != shortcut_->height() ||
      label.pixels.size() != size_t(shortcut_->width()) * shortcut_->height() * 4)
    return Error("A shortcut label image must be 512x96 RGBA");
  return device_->upload(*shortcut_, label.pixels, size_t{shortcut_->width()} * 4);
}

Status GpuRenderer::update_subtitle_texture(const export_rules::RgbaImage& layer) {
  if (layer.width != subtitle_->width() || layer.height != subtitle_->height() ||
      layer.pixels.size() != size_t(subtitle_->width()) * subtitle_->height() * 4)
    return Error("A subtitle layer must be " + std::to_string(subtitle_->width()) + "x" +
                 std::to_string(subtitle_->height()) + " RGBA");
  return device_->upload(*subtitle_, layer.pixels, size_t{subtitle_->width()} * 4);
}

Status GpuRenderer::refresh_shortcut(const OverlayState& overlay) {
  // An absent label leaves the last one in place (its opacity hides it).
  if (!overlay.shortcut_label) return ok();
  const export_rules::RgbaImage* image = shortcut_overlay_.update(std::string_view(*overlay.shortcut_label));
  return image ? update_shortcut_texture(*image) : ok();
}

Status GpuRenderer::refresh_subtitle(const std::optional<SubtitleFrame>& subtitle) {
  if (!subtitle) return ok();
  const export_rules::RgbaImage* image = subtitle_overlay_->update(subtitle);
  if (!image) return ok();
  PV_TRY_STATUS(update_subtitle_texture(*image));
  subtitle_box_ = visible_box(*image);
  return ok();
}

Result<const os::gpu::GlProgram*> GpuRenderer::program_for(const ShaderFeatures& features) {
  auto& program = programs_[features.key()];
  if (!program) {
    auto built = device_->create_render_program(compositor_vertex_source(), compositor_fragment_source(features));
    if (!built) {
      programs_.erase(features.key());
      return std::move(built).error().context("Failed to build the compositor program");
    }
    program = std::move(*built);
  }
  return program.get();
}

Status GpuRenderer::render_composited_frame(const GlTexture& source, GlTexture& target, const ZoomState& zoom,
                                            const CursorDraw& cursor, const OverlayState& overlay,
                                            const std::optional<SubtitleFrame>& subtitle,
                                            const export_rules::RenderStyle& style, const GlTexture* camera,
                                            float camera_aspect) {
  PV_TRY_STATUS(refresh_shortcut(overlay));
  PV_TRY_STATUS(refresh_subtitle(subtitle));
  const FrameInputs in =
      frame_inputs(zoom, cursor, overlay, style, subtitle.has_value() && subtitles_drawn(), camera_aspect);
  last_uniforms_ = build_uniforms(in);
  uint8_t bytes[sizeof(Uniforms)];
  std::memcpy(bytes, &last_uniforms_, sizeof bytes);
  device_->write_buffer(*uniform_buffer_, bytes);

  const GlTexture* blurred = &blur_->placeholder();
  if (style.background_mode > 1.5f && style.background_mode <= 2.5f) {
    PV_TRY(blurred, blurred_background(source, style));
  }
  source_unchanged_ = false;
  os::gpu::SampledTexture bindings[] = {
      {unit_video, &source},
      {unit_cursor, cursor_.get()},
      {unit_blurred, blurred},
      {unit_background, background_.get()},
      {unit_camera, camera ? camera : default_camera_.get()},
      {unit_shortcut, shortcut_.get()},
      {unit_subtitle, subtitle_.get()},
  };
  const ShaderFeatures features = shader_features(last_uniforms_);
  if (single_pass_) {
    PV_TRY(const os::gpu::GlProgram* program, program_for(features));
    device_->draw_strip(*program, target, *uniform_buffer_, bindings);
    plate_.reset();
  } else {
    PV_TRY_STATUS(draw_in_parts(target, features, bindings, in.subtitle_shown));
  }
  ++frame_counter_;
  return ok();
}

Result<const GlTexture*> GpuRenderer::blurred_background(const GlTexture& source,
                                                         const export_rules::RenderStyle& style) {
  const uint32_t divisor = blur_divisor_for(style.blur_amount);
  // Drawn in parts, the frame reads no blurred texel under the interior (the single pass, a reference, gets
  // the whole blur).
  const PixelBox unread =
      single_pass_
          ? PixelBox{}
          : unread_background_texels(last_uniforms_, interior_box(last_uniforms_, output_width_, output_height_),
                                     output_width_, output_height_, BlurResources::blurred_size(video_width_, divisor),
                                     BlurResources::blurred_size(video_height_, divisor));
  const BlurKey key{source.serial(), video_width_, video_height_, divisor, style.blur_amount, unread};
  if (!(source_unchanged_ && blur_key_ == key && blur_result_)) {
    blur_key_.reset();
    PV_TRY(blur_result_,
           blur_->run(*device_, source, video_width_, video_height_, style.blur_amount, key.divisor, unread));
    blur_key_ = key;
  }
  return blur_result_;
}

// The video rectangle (or the whole canvas when nothing is kept from the frame before) with the layers that
// cover it wholly, then each small layer's box with every layer. Outside the boxes the layers drawn per box add
// nothing, so each pixel gets what the single full pass gives it.
Status GpuRenderer::draw_in_parts(GlTexture& target, const ShaderFeatures& features,
                                  std::span<const os::gpu::SampledTexture> bindings, bool subtitle_shown) {
  ShaderFeatures underneath = features;
  underneath.camera = underneath.click = underneath.cursor = underneath.cursor_trail = underneath.label = false;
  PV_TRY(const os::gpu::GlProgram* underneath_program, program_for(underneath));
  PV_TRY(const os::gpu::GlProgram* program, program_for(features));

  const bool still = background_is_still(last_uniforms_, features);
  const StillBackgroundKey key = still_background_key(last_uniforms_);
  const bool plate_kept = still && plate_ && plate_->target == target.serial() && plate_->key == key;
  const PixelBox subtitle_now = subtitle_shown ? subtitle_box_ : PixelBox{};
  const PixelBox whole{0, 0, target.width(), target.height()};
  const PixelBox area =
      plate_kept
          ? unite(unite(video_box(last_uniforms_, target.width(), target.height()), subtitle_now), drawn_subtitle_box_)
          : whole;
  // The interior, clear of corners and edges, gets the build without background, corner and shadow maths.
  const PixelBox inner = intersect(area, interior_box(last_uniforms_, target.width(), target.height()));
  if (!inner.empty()) {
    ShaderFeatures interior = underneath;
    interior.interior = true;
    PV_TRY(const os::gpu::GlProgram* interior_program, program_for(interior));
    device_->draw_strip_in(*interior_program, target, *uniform_buffer_, bindings, inner);
  }
  for (const PixelBox& part : around(area, inner))
    device_->draw_strip_in(*underneath_program, target, *uniform_buffer_, bindings, part);
  if (program != underneath_program)
    for (const PixelBox& box : overlay_boxes(last_uniforms_, features, target.width(), target.height()))
      device_->draw_strip_in(*program, target, *uniform_buffer_, bindings, box);
  if (still)
    plate_ = Plate{target.serial(), key};
  else
    plate_.reset();
  drawn_subtitle_box_ = subtitle_now;
  return ok();
}

}  // namespace pv::export_compositor
