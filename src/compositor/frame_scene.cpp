#include "compositor/frame_scene.h"

#include <map>

#include "compositor/frame_surfaces.h"
#include "export_rules/cursor_atlas.h"
#include "json/json.h"
#include "compositor/png_io.h"

namespace pv::compositor {
namespace {

using nlohmann::json;

Error bad(const std::string& what) { return Error("Invalid scene: " + what); }

std::string resolve(const std::filesystem::path& base, const std::string& path) {
  std::filesystem::path p(path);
  return (p.is_absolute() ? p : base / p).string();
}

Result<RgbaImage> image_from(const json& value, const std::filesystem::path& base, const char* key) {
  if (value.is_string()) return read_png(resolve(base, value.get<std::string>()));
  if (!value.is_object() || !value.contains("color")) return bad(std::string(key) + " is a PNG path or {color, width, height}");
  auto color = value.at("color");
  uint32_t width = value.value("width", 16u), height = value.value("height", 16u);
  if (!color.is_array() || color.size() < 3 || width == 0 || height == 0) return bad(std::string(key) + ".color is [r, g, b]");
  RgbaImage image{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    for (int c = 0; c < 3; ++c) image.pixels[i * 4 + c] = static_cast<uint8_t>(color[c].get<int>());
    image.pixels[i * 4 + 3] = color.size() > 3 ? static_cast<uint8_t>(color[3].get<int>()) : 255;
  }
  return image;
}

std::vector<uint8_t> rgba_to_bgra(const RgbaImage& image) {
  std::vector<uint8_t> out(image.pixels);
  for (size_t i = 0; i + 3 < out.size(); i += 4) std::swap(out[i], out[i + 2]);
  return out;
}

// Every RenderStyle field by its name.
const std::map<std::string, float RenderStyle::*>& style_fields() {
  static const std::map<std::string, float RenderStyle::*> fields = {
      {"padding", &RenderStyle::padding}, {"corner_radius", &RenderStyle::corner_radius},
      {"background_r", &RenderStyle::background_r}, {"background_g", &RenderStyle::background_g},
      {"background_b", &RenderStyle::background_b}, {"shadow", &RenderStyle::shadow},
      {"background_mode", &RenderStyle::background_mode}, {"gradient_from_r", &RenderStyle::gradient_from_r},
      {"gradient_from_g", &RenderStyle::gradient_from_g}, {"gradient_from_b", &RenderStyle::gradient_from_b},
      {"gradient_to_r", &RenderStyle::gradient_to_r}, {"gradient_to_g", &RenderStyle::gradient_to_g},
      {"gradient_to_b", &RenderStyle::gradient_to_b}, {"gradient_angle", &RenderStyle::gradient_angle},
      {"gradient_animated", &RenderStyle::gradient_animated}, {"gradient_speed", &RenderStyle::gradient_speed},
      {"blur_amount", &RenderStyle::blur_amount}, {"dim_amount", &RenderStyle::dim_amount},
      {"image_fit", &RenderStyle::image_fit}, {"camera_x", &RenderStyle::camera_x},
      {"camera_y", &RenderStyle::camera_y}, {"camera_scale", &RenderStyle::camera_scale},
      {"camera_radius", &RenderStyle::camera_radius}, {"crop_x", &RenderStyle::crop_x},
      {"crop_y", &RenderStyle::crop_y}, {"crop_width", &RenderStyle::crop_width},
      {"crop_height", &RenderStyle::crop_height}, {"motion_blur_strength", &RenderStyle::motion_blur_strength},
  };
  return fields;
}

Result<RenderStyle> style_from(const json& value) {
  RenderStyle style;
  if (value.is_null()) return style;
  if (!value.is_object()) return bad("style is an object");
  for (const auto& [key, field] : value.items()) {
    if (key == "camera_enabled") {
      style.camera_enabled = field.get<bool>();
    } else if (key == "motion_blur") {
      style.motion_blur = field.get<bool>();
    } else if (auto it = style_fields().find(key); it != style_fields().end() && field.is_number()) {
      style.*(it->second) = field.get<float>();
    } else {
      return bad("style." + key + " is not a style field");
    }
  }
  return style;
}

ZoomState zoom_from(const json& v, ZoomState fallback) {
  if (!v.is_object()) return fallback;
  return {v.value("scale", 1.0f), v.value("offset_x", 0.5f), v.value("offset_y", 0.5f)};
}

CursorDraw cursor_from(const json& v, CursorDraw fallback) {
  if (!v.is_object()) return fallback;
  return {v.value("x", 0.5f), v.value("y", 0.5f), v.value("render", true), v.value("opacity", 1.0f),
          v.value("scale", 1.0f), v.value("shape", uint8_t{0})};
}

Result<ClickKind> click_kind(const std::string& text) {
  if (text == "left") return ClickKind::left;
  if (text == "right") return ClickKind::right;
  if (text == "none") return ClickKind::none;
  return bad("click.kind is left, right or none");
}

}  // namespace

Result<RgbaImage> render_frame_scene(const json& scene, const std::filesystem::path& base_dir) {
  try {
    if (!scene.contains("output") || !scene["output"].is_array() || scene["output"].size() != 2) return bad("output is [W, H]");
    uint32_t width = scene["output"][0].get<uint32_t>(), height = scene["output"][1].get<uint32_t>();
    if (!scene.contains("source")) return bad("source is missing");
    PV_TRY(RgbaImage source, image_from(scene["source"], base_dir, "source"));
    PV_TRY(RenderStyle style, style_from(scene.value("style", json())));
    if (scene.contains("motion_blur")) style.motion_blur = scene["motion_blur"].get<bool>();
    if (scene.contains("motion_blur_strength")) style.motion_blur_strength = scene["motion_blur_strength"].get<float>();

    GpuRendererConfig config;
    config.output_width = width;
    config.output_height = height;
    config.cursor_atlas = export_rules::cursor_atlas();
    if (scene.contains("subtitle") && scene["subtitle"].contains("style"))
      config.serif = scene["subtitle"]["style"].value("font_family", std::string()) == "serif";
    if (scene.contains("background_image")) {
      PV_TRY(config.background_image, read_png(resolve(base_dir, scene["background_image"].get<std::string>())));
    }
    auto created = GpuRenderer::create(std::move(config));
    if (!created) return std::move(created).error().context("Failed to initialize GPU renderer");
    auto renderer = std::move(*created);
    uint32_t video_w = source.width, video_h = source.height;
    if (scene.contains("video_size")) {
      video_w = scene["video_size"][0].get<uint32_t>();
      video_h = scene["video_size"][1].get<uint32_t>();
    }
    renderer->set_video_size(video_w, video_h);
    renderer->set_frame_counter(scene.value("frame_index", uint64_t{0}));

    PV_TRY(auto input, DxInputSurface::create(*renderer, source.width, source.height));
    PV_TRY_STATUS(input.update(rgba_to_bgra(source), size_t{source.width} * 4));
    std::optional<DxInputSurface> camera;
    float camera_aspect = 1;
    if (scene.contains("camera")) {
      PV_TRY(RgbaImage camera_image, read_png(resolve(base_dir, scene["camera"].get<std::string>())));
      PV_TRY(auto surface, DxInputSurface::create(*renderer, camera_image.width, camera_image.height));
      PV_TRY_STATUS(surface.update(rgba_to_bgra(camera_image), size_t{camera_image.width} * 4));
      camera.emplace(std::move(surface));
      camera_aspect = static_cast<float>(camera_image.width) / static_cast<float>(camera_image.height);
    }
    PV_TRY(auto output, DxOutputSurface::create(*renderer, width, height));

    ZoomState zoom = zoom_from(scene.value("zoom", json()), {});
    ZoomState zoom_prev = zoom_from(scene.value("zoom_prev", json()), zoom);
    CursorDraw cursor = cursor_from(scene.value("cursor", json()), {});
    CursorDraw cursor_prev = cursor_from(scene.value("cursor_prev", json()), cursor);
    float fps = scene.value("fps", 60.0f);
    OverlayState overlay;
    if (scene.contains("click")) {
      const auto& click = scene["click"];
      overlay.click_x = click.value("x", 0.5f);
      overlay.click_y = click.value("y", 0.5f);
      overlay.click_progress = click.value("progress", 0.0f);
      PV_TRY(overlay.click_kind, click_kind(click.value("kind", std::string("left"))));
    }
    if (scene.contains("shortcut")) {
      overlay.shortcut_label = scene["shortcut"].value("label", std::string());
      overlay.shortcut_opacity = scene["shortcut"].value("opacity", 1.0f);
    }
    std::optional<SubtitleFrame> subtitle;
    if (scene.contains("subtitle")) {
      subtitle.emplace();
      subtitle->text = scene["subtitle"].value("text", std::string());
      if (scene["subtitle"].contains("style")) {
        auto style_read = pv::json::from_argument<records::SubtitleStyle>(scene["subtitle"]["style"]);
        if (!style_read) return std::move(style_read).error().context("Invalid scene: subtitle.style");
        subtitle->style = *style_read;
      }
    }

    renderer->zoom_motion_blur(zoom, zoom_prev, style.motion_blur);
    renderer->cursor_motion_blur(cursor.x, cursor.y, cursor_prev.x, cursor_prev.y, fps,
                                 style.motion_blur ? style.motion_blur_strength : 0.0f);
    PV_TRY_STATUS(renderer->render_composited_frame(input.texture(), output.target(), zoom, cursor, overlay,
                                                    subtitle, style,
                                                    camera ? &camera->texture() : nullptr, camera_aspect));
    PV_TRY(auto frame, output.read_back());
    RgbaImage out{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    auto pixels = frame->pixels(0);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* from = pixels.data() + y * frame->row_pitch();
      uint8_t* to = out.pixels.data() + size_t{y} * width * 4;
      for (uint32_t x = 0; x < width; ++x) {
        to[x * 4 + 0] = from[x * 4 + 2];
        to[x * 4 + 1] = from[x * 4 + 1];
        to[x * 4 + 2] = from[x * 4 + 0];
        to[x * 4 + 3] = from[x * 4 + 3];
      }
    }
    return out;
  } catch (const json::exception& e) {
    return bad(e.what());
  }
}

}  // namespace pv::compositor
