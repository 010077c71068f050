#include "export/compositor/cpu_renderer.h"

#include <algorithm>
#include <cmath>

namespace pv::export_compositor {
namespace {

using cpu::ImageView;
using cpu::Layer;
using cpu::Map2;
using cpu::Operator;
using cpu::PixelFormat;

constexpr double degrees = 0.017453292519943295;

// Straight RGBA into premultiplied BGRA, each colour times alpha * opacity.
void premultiply(const uint8_t* rgba, size_t pixels, float opacity, uint8_t* bgra) {
  const auto scale = static_cast<uint32_t>(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
  for (size_t i = 0; i < pixels; ++i, rgba += 4, bgra += 4) {
    const uint32_t a = (rgba[3] * scale + 127) / 255;
    bgra[0] = static_cast<uint8_t>((rgba[2] * a + 127) / 255);
    bgra[1] = static_cast<uint8_t>((rgba[1] * a + 127) / 255);
    bgra[2] = static_cast<uint8_t>((rgba[0] * a + 127) / 255);
    bgra[3] = static_cast<uint8_t>(a);
  }
}

ImageView view_of(const os::gpu::Texture2D& texture) {
  auto& t = const_cast<os::gpu::Texture2D&>(texture);  // pixman's images are not const; sources are only read
  return {t.pixels(0).data(), t.desc().width, t.desc().height, t.row_pitch(), PixelFormat::bgrx, 0, 0};
}

ImageView buffer_view(std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, PixelFormat format,
                      const PixelBox& placed = {}) {
  return {bytes.data(),
          std::max(width, 1u),
          std::max(height, 1u),
          size_t{std::max(width, 1u)} * 4,
          format,
          static_cast<int32_t>(placed.x),
          static_cast<int32_t>(placed.y)};
}

Map2 to_texels(const Map2& uv, uint32_t width, uint32_t height) {
  return uv.then(Map2{{static_cast<double>(width), 0}, {static_cast<double>(height), 0}});
}

cpu::Colour rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }

Layer layer(Operator op, cpu::Source source, const ImageView& target, const PixelBox& rect) {
  Layer l;
  l.op = op;
  l.source = std::move(source);
  l.target = target;
  l.rect = rect;
  return l;
}

Layer masked(Operator op, cpu::Source source, cpu::Source mask, const ImageView& target, const PixelBox& rect) {
  Layer l = layer(op, std::move(source), target, rect);
  l.masked = true;
  l.mask = std::move(mask);
  return l;
}

StillBackgroundKey shape_key(const Uniforms& u) {
  return {{u.style_padding, u.corner_radius, u.shadow_opacity, u.source_aspect, u.output_aspect}};
}

void ensure_size(std::vector<uint8_t>& bytes, size_t size) {
  if (bytes.size() < size) bytes.resize(size);
}

}  // namespace

Result<std::unique_ptr<CpuRenderer>> CpuRenderer::create(GpuRendererConfig config, unsigned threads) {
  const RgbaImage& atlas = config.cursor_atlas;
  if (atlas.width < 3 || atlas.height == 0 || atlas.pixels.size() != size_t{atlas.width} * atlas.height * 4)
    return Error("The cursor atlas must be an RGBA image of three cells");
  if (config.output_width == 0 || config.output_height == 0) return Error("The output size must not be 0");
  std::unique_ptr<CpuRenderer> r(new CpuRenderer(std::max(threads, 1u)));
  r->set_output_size(config.output_width, config.output_height);
  r->atlas_width_ = atlas.width;
  r->atlas_height_ = atlas.height;
  r->atlas_.resize(atlas.pixels.size());
  premultiply(atlas.pixels.data(), size_t{atlas.width} * atlas.height, 1, r->atlas_.data());
  if (config.background_image && config.background_image->width > 0 && config.background_image->height > 0 &&
      config.background_image->pixels.size() ==
          size_t{config.background_image->width} * config.background_image->height * 4)
    r->wallpaper_ = std::move(*config.background_image);
  else
    r->wallpaper_ = RgbaImage{1, 1, {0, 0, 0, 0}};
  r->label_straight_.assign(
      size_t{export_overlays::shortcut_texture_width} * export_overlays::shortcut_texture_height * 4, 0);
  r->label_.assign(r->label_straight_.size(), 0);
  r->subtitle_.assign(size_t{config.output_width} * config.output_height * 4, 0);
  r->subtitle_overlay_.emplace(export_overlays::load_subtitle_font(config.serif),
                               static_cast<int32_t>(config.output_width), static_cast<int32_t>(config.output_height));
  return r;
}

void CpuRenderer::refresh_overlays(const OverlayState& overlay, const std::optional<SubtitleFrame>& subtitle) {
  // An absent label leaves the last one in place (its opacity hides it).
  if (overlay.shortcut_label) {
    if (const export_rules::RgbaImage* image = shortcut_overlay_.update(std::string_view(*overlay.shortcut_label));
        image && image->pixels.size() == label_straight_.size()) {
      label_straight_ = image->pixels;
      label_opacity_ = -1;
    }
  }
  if (subtitle) {
    if (const export_rules::RgbaImage* image = subtitle_overlay_->update(subtitle);
        image && image->pixels.size() == subtitle_.size()) {
      premultiply(image->pixels.data(), subtitle_.size() / 4, 1, subtitle_.data());
      subtitle_box_ = visible_box(*image);
    }
  }
}

void CpuRenderer::refresh_shape(const Uniforms& u) {
  const StillBackgroundKey key = shape_key(u);
  if (!(shape_key_ && *shape_key_ == key)) {
    shape_ = cpu::video_shape(u, output_width_, output_height_);
    shape_key_ = key;
    camera_key_.reset();
    plate_key_.reset();
  }
  if (u.camera_enabled > 0.5f) {
    std::vector<float> key_now{u.camera_x, u.camera_y, u.camera_scale, u.camera_radius};
    if (camera_key_ != key_now) {
      camera_coverage_ = cpu::camera_coverage(u, shape_, output_width_, output_height_);
      camera_key_ = std::move(key_now);
    }
  }
}

CpuRenderer::Slot& CpuRenderer::slot_for(const os::gpu::Texture2D& target) {
  for (Slot& slot : slots_)
    if (slot.target == &target) return slot;
  slots_.push_back(Slot{&target});
  return slots_.back();
}

void CpuRenderer::draw(const std::vector<Layer>& layers) {
  // Many short bands: a helper scheduled late holds up the frame by one band at most.
  const uint32_t bands = std::min(workers_.threads() * 6, std::max(output_height_ / 8, 1u));
  const uint32_t rows = (output_height_ + bands - 1) / bands;
  workers_.run(bands, [&](uint32_t band) {
    cpu::draw_layers(layers, band * rows, std::min((band + 1) * rows, output_height_));
  });
}

void CpuRenderer::add_background(const Uniforms& u, const ShaderFeatures& features, const ImageView& target,
                                 const PixelBox& part) {
  const uint32_t W = output_width_, H = output_height_;
  const cpu::Colour solid = rgb(u.background_r, u.background_g, u.background_b);
  switch (features.background) {
    case 0:
      layers_.push_back(layer(Operator::source, cpu::solid_source(solid), target, part));
      break;
    case 1: {
      const double angle =
          (u.gradient_angle + u.time_seconds * u.gradient_speed * 45.0 * std::clamp(u.gradient_animated, 0.0f, 1.0f)) *
          degrees;
      // The mix factor is dot(uv - 0.5, direction) + 0.5: along g = direction / (W, H) in canvas pixels.
      const double gx = std::cos(angle) / W, gy = std::sin(angle) / H;
      const double g2 = std::max(gx * gx + gy * gy, 1e-18);
      cpu::Source gradient;
      gradient.kind = cpu::Source::Kind::linear_gradient;
      gradient.colour = rgb(u.gradient_from_r, u.gradient_from_g, u.gradient_from_b);
      gradient.colour_to = rgb(u.gradient_to_r, u.gradient_to_g, u.gradient_to_b);
      gradient.from_x = W / 2.0 - 0.5 * gx / g2, gradient.from_y = H / 2.0 - 0.5 * gy / g2;
      gradient.to_x = W / 2.0 + 0.5 * gx / g2, gradient.to_y = H / 2.0 + 0.5 * gy / g2;
      layers_.push_back(layer(Operator::source, gradient, target, part));
      break;
    }
    case 2: {
      const Map2 texels = to_texels(cpu::canvas_to_fill(u, W, H), blur_.width(), blur_.height());
      ImageView small{const_cast<uint8_t*>(blur_.pixels().data()), blur_.width(), blur_.height(),
                      size_t{blur_.width()} * 4, PixelFormat::bgrx};
      const cpu::Source blurred = cpu::scaled_source(small, texels);
      // The shadow darkens the blurred recording as it is scaled in: one pass, not a copy and a shadow over it.
      const PixelBox shaded = intersect(part, shape_.shadow.box);
      if (!shaded.empty())
        layers_.push_back(
            masked(Operator::darkened_source, blurred, cpu::image_source(shape_.shadow.view()), target, shaded));
      for (const PixelBox& rest : around(part, shaded))
        layers_.push_back(layer(Operator::source, blurred, target, rest));
      return;
    }
    default: {
      const double b = static_cast<double>(wallpaper_.width) / std::max<double>(wallpaper_.height, 1);
      const double o = std::max(static_cast<double>(u.output_aspect), 0.01);
      const bool contain = u.image_fit >= 0.5f;
      Map2 fit;  // canvas uv to the image's uv
      if ((o > b) != contain)
        fit.y = {b / o, 0.5 - 0.5 * b / o};
      else
        fit.x = {o / b, 0.5 - 0.5 * o / b};
      const Map2 uv = Map2{{1.0 / W, 0}, {1.0 / H, 0}}.then(fit);
      PixelBox shown = part;
      if (contain) {
        layers_.push_back(layer(Operator::source, cpu::solid_source(solid), target, part));
        shown = intersect(part, cpu::box_where(uv, 0, 1, 0, 1, W, H));
      }
      ImageView image{wallpaper_.pixels.data(), wallpaper_.width, wallpaper_.height, size_t{wallpaper_.width} * 4,
                      PixelFormat::rgbx};
      layers_.push_back(layer(Operator::source,
                              cpu::scaled_source(image, to_texels(uv, wallpaper_.width, wallpaper_.height)), target,
                              shown));
      if (u.dim_amount > 0)
        layers_.push_back(layer(Operator::over, cpu::solid_source(rgb(0, 0, 0, std::clamp(u.dim_amount, 0.0f, 1.0f))),
                                target, shown));
    }
  }
  if (!shape_.shadow.box.empty()) {
    const PixelBox shaded = intersect(part, shape_.shadow.box);
    layers_.push_back(masked(Operator::over, cpu::solid_source(rgb(0, 0, 0)), cpu::image_source(shape_.shadow.view()),
                             target, shaded));
  }
}

void CpuRenderer::refresh_plate(const Uniforms& u, const ShaderFeatures& features) {
  const StillBackgroundKey key = still_background_key(u);
  if (plate_key_ && *plate_key_ == key) return;
  plate_.assign(size_t{output_width_} * output_height_ * 4, 0);
  layers_.clear();
  add_background(u, features, buffer_view(plate_, output_width_, output_height_, PixelFormat::bgra_premultiplied),
                 {0, 0, output_width_, output_height_});
  draw(layers_);
  plate_key_ = key;
  for (Slot& slot : slots_) slot.plate = false;
}

void CpuRenderer::refresh_blur(const os::gpu::Texture2D& source, const Uniforms& u, const PixelBox& solid) {
  BlurKey key{&source,       source.desc().width, source.desc().height, cpu::cpu_blur_divisor(u.blur_amount),
              u.blur_amount, u.dim_amount};
  blur_.prepare(key.width, key.height, key.divisor);
  // The frame draws its background around `solid` only, so the texels that no pixel there samples are left out.
  if (!whole_blur_)
    key.unread = unread_background_texels(u, solid, output_width_, output_height_, blur_.width(), blur_.height());
  if (source_unchanged_ && blur_key_ == key) return;
  blur_key_.reset();
  blur_.reduce_and_blur(
      source.pixels(0).data(), source.row_pitch(), u.blur_amount, u.dim_amount,
      [this](uint32_t count, const std::function<void(uint32_t)>& job) { workers_.run(count, job); }, key.unread);
  blur_key_ = key;
}

void CpuRenderer::add_video(const Uniforms& u, const ShaderFeatures& features, const ImageView& source,
                            const ImageView& target, const PixelBox& shown, const PixelBox& solid) {
  const Map2 fitted = cpu::canvas_to_fitted(u, output_width_, output_height_);
  const Map2 to_source = fitted.then(cpu::fitted_to_source(u));
  const cpu::Source inside = cpu::image_source(shape_.inside.view());
  ImageView picture = source;
  if (features.zoom_blur) {
    // Nine taps from the frame's source point towards the previous frame's: each is scaled into a tap frame
    // and summed, and the sums' average becomes the picture.
    const size_t pixels = size_t{shape_.box.width} * shape_.box.height;
    ensure_size(zoom_scratch_, pixels * 4);
    ensure_size(zoom_tap_, pixels * 4);
    ensure_size(zoom_sums_, pixels * 8);
    picture =
        buffer_view(zoom_scratch_, shape_.box.width, shape_.box.height, PixelFormat::bgra_premultiplied, shape_.box);
    const ImageView tap_frame =
        buffer_view(zoom_tap_, shape_.box.width, shape_.box.height, PixelFormat::bgra_premultiplied, shape_.box);
    ImageView sums = buffer_view(zoom_sums_, shape_.box.width, shape_.box.height, PixelFormat::sums, shape_.box);
    sums.stride = size_t{std::max(shape_.box.width, 1u)} * 8;
    const Map2 previous = fitted.then(cpu::fitted_to_source(u, true));
    constexpr int taps = 9;
    for (int i = 0; i < taps; ++i) {
      const double t = i / 8.0;
      const Map2 tap{{to_source.x.scale + (previous.x.scale - to_source.x.scale) * t,
                      to_source.x.offset + (previous.x.offset - to_source.x.offset) * t},
                     {to_source.y.scale + (previous.y.scale - to_source.y.scale) * t,
                      to_source.y.offset + (previous.y.offset - to_source.y.offset) * t}};
      layers_.push_back(layer(Operator::source, cpu::scaled_source(source, to_texels(tap, source.width, source.height)),
                              tap_frame, shown));
      layers_.push_back(
          layer(i == 0 ? Operator::start_sum : Operator::add_to_sum, cpu::image_source(tap_frame), sums, shown));
    }
    layers_.push_back(layer(Operator::average_of_sums, cpu::image_source(sums), picture, shown));
    layers_.back().count = taps;
  }
  const cpu::Source sampled = features.zoom_blur
                                  ? cpu::image_source(picture)
                                  : cpu::scaled_source(source, to_texels(to_source, source.width, source.height));
  layers_.push_back(layer(Operator::source, sampled, target, solid));
  if (features.zoom_blur) {
    for (const PixelBox& part : around(shown, solid))
      layers_.push_back(masked(Operator::over, sampled, inside, target, part));
    return;
  }
  // The opaque video over the all-or-nothing coverage of the corners' rows is a copy of each row's covered span
  // (pixman's masked path for a scaled opaque image took ten times as long a pixel).
  for (const PixelBox& row : shape_.edge_rows)
    if (const PixelBox part = intersect(row, shown); !part.empty())
      layers_.push_back(layer(Operator::source, sampled, target, part));
}

void CpuRenderer::add_cursor(const Uniforms& u, const ImageView& target) {
  const float cell = std::clamp(std::nearbyint(u.cursor_style), 0.0f, 2.0f);
  const double hx = cell < 0.5f ? 0.05 : cell < 1.5f ? 0.28 : 0.5, hy = cell < 0.5f ? 0.04 : cell < 1.5f ? 0.08 : 0.5;
  const bool trail = std::fabs(u.cursor_motion_x) + std::fabs(u.cursor_motion_y) > 0.000001f;
  const int n = trail ? 9 : 1;
  const float opacity = std::clamp(u.cursor_opacity, 0.0f, 1.0f);
  if (opacity <= 0) return;
  const uint32_t cw = atlas_width_ / 3;
  const Map2 to_source = cpu::canvas_to_fitted(u, output_width_, output_height_).then(cpu::fitted_to_source(u));
  ImageView atlas{atlas_.data() + size_t{static_cast<uint32_t>(cell) * cw} * 4, cw, atlas_height_,
                  size_t{atlas_width_} * 4, PixelFormat::bgra_premultiplied};
  std::vector<std::pair<Map2, PixelBox>> taps;
  PixelBox all;
  for (int s = 0; s < n; ++s) {
    const double tx = u.cursor_motion_x * s / 8.0, ty = u.cursor_motion_y * s / 8.0;
    const double sx = u.cursor_scale_x, sy = u.cursor_scale_y;
    const Map2 cell_uv =
        to_source.then(Map2{{1 / sx, (hx * sx - u.cursor_x - tx) / sx}, {1 / sy, (hy * sy - u.cursor_y - ty) / sy}});
    const PixelBox box = intersect(cpu::box_where(cell_uv, 0, 1, 0, 1, output_width_, output_height_), shape_.box);
    if (box.empty()) continue;
    const Map2 texels = cell_uv.then(Map2{{cw - 1.0, 0.5}, {atlas_height_ - 1.0, 0.5}});
    taps.emplace_back(texels, box);
    all = unite(all, box);
  }
  if (all.empty()) return;
  ensure_size(cursor_scratch_, size_t{all.width} * all.height * 4);
  const ImageView scratch = buffer_view(cursor_scratch_, all.width, all.height, PixelFormat::bgra_premultiplied, all);
  layers_.push_back(layer(Operator::source, cpu::solid_source(rgb(0, 0, 0, 0)), scratch, all));
  for (const auto& [texels, box] : taps)
    layers_.push_back(
        masked(Operator::add, cpu::scaled_source(atlas, texels), cpu::coverage(opacity / n), scratch, box));
  layers_.push_back(
      masked(Operator::over, cpu::image_source(scratch), cpu::image_source(shape_.inside.view()), target, all));
}

void CpuRenderer::add_label(const Uniforms& u, const ImageView& target) {
  const float opacity = std::clamp(u.shortcut_opacity, 0.0f, 1.0f);
  if (opacity != label_opacity_) {
    premultiply(label_straight_.data(), label_.size() / 4, opacity, label_.data());
    label_opacity_ = opacity;
  }
  const cpu::FittedBox box = cpu::label_box(u);
  const Map2 fitted = cpu::canvas_to_fitted(u, output_width_, output_height_);
  const PixelBox rect = intersect(
      cpu::box_where(fitted, box.x, box.x + box.width, box.y, box.y + box.height, output_width_, output_height_),
      shape_.box);
  const uint32_t lw = export_overlays::shortcut_texture_width, lh = export_overlays::shortcut_texture_height;
  const Map2 texels =
      fitted.then(Map2{{lw / box.width, -box.x * lw / box.width}, {lh / box.height, -box.y * lh / box.height}});
  layers_.push_back(masked(Operator::over,
                           cpu::scaled_source(buffer_view(label_, lw, lh, PixelFormat::bgra_premultiplied), texels),
                           cpu::image_source(shape_.inside.view()), target, rect));
}

Status CpuRenderer::render_composited_frame(const os::gpu::Texture2D& source, os::gpu::Texture2D& target,
                                            const ZoomState& zoom, const CursorDraw& cursor,
                                            const OverlayState& overlay, const std::optional<SubtitleFrame>& subtitle,
                                            const export_rules::RenderStyle& style, const os::gpu::Texture2D* camera,
                                            float camera_aspect) {
  if (target.desc().width != output_width_ || target.desc().height != output_height_)
    return Error("The output frame is " + std::to_string(target.desc().width) + "x" +
                 std::to_string(target.desc().height) + ", not the output size");
  refresh_overlays(overlay, subtitle);
  const Uniforms u = last_uniforms_ = build_uniforms(
      frame_inputs(zoom, cursor, overlay, style, subtitle.has_value() && subtitles_drawn(), camera_aspect));
  const ShaderFeatures features = shader_features(u);
  refresh_shape(u);
  const uint32_t W = output_width_, H = output_height_;
  const Map2 to_source = cpu::canvas_to_fitted(u, W, H).then(cpu::fitted_to_source(u));
  // Where the rectangle shows the source, and the rows of it where nothing but the video is drawn.
  const PixelBox shown = intersect(shape_.box, cpu::box_where(to_source, 0, 1, 0, 1, W, H));
  const PixelBox solid = intersect(shown, {0, shape_.full_top, W, shape_.full_bottom - shape_.full_top});
  const bool still = background_is_still(u, features);
  if (still) refresh_plate(u, features);
  if (features.background == 2) refresh_blur(source, u, solid);
  source_unchanged_ = false;

  const PixelBox whole{0, 0, W, H};
  const ImageView out{target.pixels(0).data(), W, H, target.row_pitch(), PixelFormat::bgra_premultiplied};
  const ImageView video = view_of(source);

  layers_.clear();
  Slot& slot = slot_for(target);
  if (still) {
    ImageView plate = buffer_view(plate_, W, H, PixelFormat::bgra_premultiplied);
    const bool kept = slot.plate && slot.key == still_background_key(u);
    for (const PixelBox& part : around(kept ? shape_.box : whole, solid))
      layers_.push_back(layer(Operator::source, cpu::image_source(plate), out, part));
    if (kept && !slot.subtitle.empty())
      layers_.push_back(layer(Operator::source, cpu::image_source(plate), out, slot.subtitle));
  } else {
    for (const PixelBox& part : around(whole, solid)) add_background(u, features, out, part);
  }
  add_video(u, features, video, out, shown, solid);
  if (features.camera && !camera_coverage_.box.empty()) {
    // Without a camera frame the bubble is black, as the GL path's blank camera texture draws it.
    cpu::Source picture = cpu::solid_source(rgb(0, 0, 0));
    if (camera) {
      const ImageView frame = view_of(*camera);
      picture = cpu::scaled_source(frame, to_texels(cpu::canvas_to_camera(u, W, H), frame.width, frame.height));
    }
    layers_.push_back(
        masked(Operator::over, picture, cpu::image_source(camera_coverage_.view()), out, camera_coverage_.box));
  }
  if (features.click) {
    cpu::click_ring_coverage(u, shape_, W, H, ring_);
    const cpu::Colour colour = u.click_style < 0.5f ? rgb(1, 1, 1) : rgb(0.655f, 0.545f, 0.98f);
    if (!ring_.box.empty())
      layers_.push_back(
          masked(Operator::over, cpu::solid_source(colour), cpu::image_source(ring_.view()), out, ring_.box));
  }
  if (features.cursor) add_cursor(u, out);
  if (features.label) add_label(u, out);
  const PixelBox subtitle_drawn = features.subtitle ? subtitle_box_ : PixelBox{};
  if (!subtitle_drawn.empty())
    layers_.push_back(layer(Operator::over,
                            cpu::image_source(buffer_view(subtitle_, W, H, PixelFormat::bgra_premultiplied)), out,
                            subtitle_drawn));
  draw(layers_);
  slot.plate = still;
  slot.key = still_background_key(u);
  slot.subtitle = subtitle_drawn;
  ++frame_counter_;
  return ok();
}

}  // namespace pv::export_compositor
