#include "export/compositor/frame_scene.h"

#include <map>

#include "export/compositor/cpu_renderer.h"
#include "export/compositor/frame_surfaces.h"
#include "export/rules/cursor_atlas.h"
#include "json/json.h"
#include "export/compositor/png_io.h"

namespace pv::export_compositor {
namespace {

using export_rules::RenderStyle;

using nlohmann::json;

Error bad(const std::string& what) { return Error("Invalid scene: " + what); }

std::string resolve(const std::filesystem::path& base, const std::string& path) {
  std::filesystem::path p(path);
  return (p.is_absolute() ? p : base / p).string();
}

Result<RgbaImage> image_from(const json& value, const std::filesystem::path& base, const char* key) {
  if (value.is_string()) return read_png(resolve(base, value.get<std::string>()));
  if (!value.is_object() || !value.contains("color"))
    return bad(std::string(key) + " is a PNG path or {color, width, height}");
  const auto& color = value.at("color");
  uint32_t width = value.value("width", 16u), height = value.value("height", 16u);
  if (!color.is_array() || color.size() < 3 || width == 0 || height == 0)
    return bad(std::string(key) + ".color is [r, g, b]");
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
      {"padding", &RenderStyle::padding},
      {"corner_radius", &RenderStyle::corner_radius},
      {"background_r", &RenderStyle::background_r},
      {"background_g", &RenderStyle::background_g},
      {"background_b", &RenderStyle::background_b},
      {"shadow", &RenderStyle::shadow},
      {"background_mode", &RenderStyle::background_mode},
      {"gradient_from_r", &RenderStyle::gradient_from_r},
      {"gradient_from_g", &RenderStyle::gradient_from_g},
      {"gradient_from_b", &RenderStyle::gradient_from_b},
      {"gradient_to_r", &RenderStyle::gradient_to_r},
      {"gradient_to_g", &RenderStyle::gradient_to_g},
      {"gradient_to_b", &RenderStyle::gradient_to_b},
      {"gradient_angle", &RenderStyle::gradient_angle},
      {"gradient_animated", &RenderStyle::gradient_animated},
      {"gradient_speed", &RenderStyle::gradient_speed},
      {"blur_amount", &RenderStyle::blur_amount},
      {"dim_amount", &RenderStyle::dim_amount},
      {"image_fit", &RenderStyle::image_fit},
      {"camera_x", &RenderStyle::camera_x},
      {"camera_y", &RenderStyle::camera_y},
      {"camera_scale", &RenderStyle::camera_scale},
      {"camera_radius", &RenderStyle::camera_radius},
      {"crop_x", &RenderStyle::crop_x},
      {"crop_y", &RenderStyle::crop_y},
      {"crop_width", &RenderStyle::crop_width},
      {"crop_height", &RenderStyle::crop_height},
      {"motion_blur_strength", &RenderStyle::motion_blur_strength},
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
  return {v.value("x", 0.5f),       v.value("y", 0.5f),     v.value("render", true),
          v.value("opacity", 1.0f), v.value("scale", 1.0f), v.value("shape", uint8_t{0})};
}

Result<ClickKind> click_kind(const std::string& text) {
  if (text == "left") return ClickKind::left;
  if (text == "right") return ClickKind::right;
  if (text == "none") return ClickKind::none;
  return bad("click.kind is left, right or none");
}

// A scene read from its JSON: everything a renderer is given for its one frame.
struct Scene {
  uint32_t width = 0, height = 0;
  RgbaImage source;
  RenderStyle style;
  GpuRendererConfig config;
  uint32_t video_width = 0, video_height = 0;
  uint64_t frame_index = 0;
  std::optional<RgbaImage> camera;
  ZoomState zoom, zoom_prev;
  CursorDraw cursor, cursor_prev;
  float fps = 60;
  OverlayState overlay;
  std::optional<SubtitleFrame> subtitle;
};

Result<Scene> read_scene(const json& scene, const std::filesystem::path& base_dir) {
  Scene s;
  if (!scene.contains("output") || !scene["output"].is_array() || scene["output"].size() != 2)
    return bad("output is [W, H]");
  s.width = scene["output"][0].get<uint32_t>(), s.height = scene["output"][1].get<uint32_t>();
  if (!scene.contains("source")) return bad("source is missing");
  PV_TRY(s.source, image_from(scene["source"], base_dir, "source"));
  PV_TRY(s.style, style_from(scene.value("style", json())));
  if (scene.contains("motion_blur")) s.style.motion_blur = scene["motion_blur"].get<bool>();
  if (scene.contains("motion_blur_strength")) s.style.motion_blur_strength = scene["motion_blur_strength"].get<float>();

  s.config.output_width = s.width;
  s.config.output_height = s.height;
  s.config.cursor_atlas = export_rules::cursor_atlas();
  if (scene.contains("subtitle") && scene["subtitle"].contains("style"))
    s.config.serif = scene["subtitle"]["style"].value("font_family", std::string()) == "serif";
  if (scene.contains("background_image")) {
    PV_TRY(s.config.background_image, read_png(resolve(base_dir, scene["background_image"].get<std::string>())));
  }
  s.video_width = s.source.width, s.video_height = s.source.height;
  if (scene.contains("video_size")) {
    s.video_width = scene["video_size"][0].get<uint32_t>();
    s.video_height = scene["video_size"][1].get<uint32_t>();
  }
  s.frame_index = scene.value("frame_index", uint64_t{0});
  if (scene.contains("camera")) {
    PV_TRY(s.camera, read_png(resolve(base_dir, scene["camera"].get<std::string>())));
  }
  s.zoom = zoom_from(scene.value("zoom", json()), {});
  s.zoom_prev = zoom_from(scene.value("zoom_prev", json()), s.zoom);
  s.cursor = cursor_from(scene.value("cursor", json()), {});
  s.cursor_prev = cursor_from(scene.value("cursor_prev", json()), s.cursor);
  s.fps = scene.value("fps", 60.0f);
  if (scene.contains("click")) {
    const auto& click = scene["click"];
    s.overlay.click_x = click.value("x", 0.5f);
    s.overlay.click_y = click.value("y", 0.5f);
    s.overlay.click_progress = click.value("progress", 0.0f);
    PV_TRY(s.overlay.click_kind, click_kind(click.value("kind", std::string("left"))));
  }
  if (scene.contains("shortcut")) {
    s.overlay.shortcut_label = scene["shortcut"].value("label", std::string());
    s.overlay.shortcut_opacity = scene["shortcut"].value("opacity", 1.0f);
  }
  if (scene.contains("subtitle")) {
    s.subtitle.emplace();
    s.subtitle->text = scene["subtitle"].value("text", std::string());
    if (scene["subtitle"].contains("style")) {
      auto style_read = pv::json::from_argument<records::SubtitleStyle>(scene["subtitle"]["style"]);
      if (!style_read) return std::move(style_read).error().context("Invalid scene: subtitle.style");
      s.subtitle->style = *style_read;
    }
  }
  return s;
}

float camera_aspect_of(const Scene& s) {
  return s.camera ? static_cast<float>(s.camera->width) / static_cast<float>(s.camera->height) : 1.0f;
}

// The frame's motion and then the frame, on either renderer.
template <class Renderer, class Texture>
Status draw_scene(Renderer& renderer, const Scene& s, const Texture& source, Texture& target, const Texture* camera) {
  renderer.set_video_size(s.video_width, s.video_height);
  renderer.set_frame_counter(s.frame_index);
  renderer.zoom_motion_blur(s.zoom, s.zoom_prev, s.style.motion_blur);
  renderer.cursor_motion_blur(s.cursor.x, s.cursor.y, s.cursor_prev.x, s.cursor_prev.y, s.fps,
                              s.style.motion_blur ? s.style.motion_blur_strength : 0.0f);
  return renderer.render_composited_frame(source, target, s.zoom, s.cursor, s.overlay, s.subtitle, s.style, camera,
                                          camera_aspect_of(s));
}

// A BGRA frame's pixels as RGBA.
RgbaImage rgba_of(const os::gpu::Texture2D& frame) {
  const uint32_t width = frame.desc().width, height = frame.desc().height;
  RgbaImage out{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  auto pixels = frame.pixels(0);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* from = pixels.data() + y * frame.row_pitch();
    uint8_t* to = out.pixels.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      to[x * 4 + 0] = from[x * 4 + 2];
      to[x * 4 + 1] = from[x * 4 + 1];
      to[x * 4 + 2] = from[x * 4 + 0];
      to[x * 4 + 3] = from[x * 4 + 3];
    }
  }
  return out;
}

// An RGBA image as a CPU texture of BGRA rows.
os::gpu::Texture2D texture_of(const RgbaImage& image) {
  os::gpu::Texture2D texture(nullptr, {image.width, image.height});
  const std::vector<uint8_t> bgra = rgba_to_bgra(image);
  auto pixels = texture.pixels(0);
  for (uint32_t y = 0; y < image.height; ++y)
    std::copy_n(bgra.data() + size_t{y} * image.width * 4, size_t{image.width} * 4,
                pixels.data() + y * texture.row_pitch());
  return texture;
}

Result<RgbaImage> render_on_gpu(Scene s) {
  auto created = GpuRenderer::create(std::move(s.config));
  if (!created) return std::move(created).error().context("Failed to initialize GPU renderer");
  auto renderer = std::move(*created);
  PV_TRY(auto input, DxInputSurface::create(*renderer, s.source.width, s.source.height));
  PV_TRY_STATUS(input.update(rgba_to_bgra(s.source), size_t{s.source.width} * 4));
  std::optional<DxInputSurface> camera;
  if (s.camera) {
    PV_TRY(auto surface, DxInputSurface::create(*renderer, s.camera->width, s.camera->height));
    PV_TRY_STATUS(surface.update(rgba_to_bgra(*s.camera), size_t{s.camera->width} * 4));
    camera.emplace(std::move(surface));
  }
  PV_TRY(auto output, DxOutputSurface::create(*renderer, s.width, s.height));
  PV_TRY_STATUS(draw_scene(*renderer, s, input.texture(), output.target(), camera ? &camera->texture() : nullptr));
  PV_TRY(auto frame, output.read_back());
  return rgba_of(*frame);
}

Result<RgbaImage> render_on_cpu(Scene s) {
  auto created = CpuRenderer::create(std::move(s.config), 4);
  if (!created) return std::move(created).error().context("Failed to initialize the CPU renderer");
  const os::gpu::Texture2D input = texture_of(s.source);
  std::optional<os::gpu::Texture2D> camera;
  if (s.camera) camera.emplace(texture_of(*s.camera));
  os::gpu::Texture2D output(nullptr, {s.width, s.height});
  PV_TRY_STATUS(draw_scene(**created, s, input, output, camera ? &*camera : nullptr));
  return rgba_of(output);
}

}  // namespace

Result<RgbaImage> render_frame_scene(const json& scene, const std::filesystem::path& base_dir, CompositorKind kind) {
  try {
    PV_TRY(Scene s, read_scene(scene, base_dir));
    return kind == CompositorKind::cpu ? render_on_cpu(std::move(s)) : render_on_gpu(std::move(s));
  } catch (const json::exception& e) {
    return bad(e.what());
  }
}

}  // namespace pv::export_compositor
