#include "export/compositor/compositor_shader.h"

#include <cmath>

namespace pv::export_compositor {
namespace {

// Vertex 0 is the canvas's top-left corner (uv 0, 0). GL fills a render target from its bottom row, so y is
// negated: canvas row 0 becomes the target's first row, the one read back (and encoded) first.
constexpr std::string_view vertex_source = R"(#version 310 es
out highp vec2 v_uv;
void main() {
  vec2 p;
  if (gl_VertexID == 0) p = vec2(-1.0, 1.0);
  else if (gl_VertexID == 1) p = vec2(1.0, 1.0);
  else if (gl_VertexID == 2) p = vec2(-1.0, -1.0);
  else p = vec2(1.0, -1.0);
  v_uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
)";

// Colours are the stored 8-bit values scaled to 0..1 (no sRGB conversion); every output has alpha 1.
constexpr std::string_view fragment_body = R"(
precision highp float;
precision highp int;

layout(std140, binding = 0) uniform Uniforms {
  float scale; float offset_x; float offset_y;
  float cursor_x; float cursor_y; float cursor_scale_x; float cursor_scale_y;
  float style_padding; float corner_radius;
  float background_r; float background_g; float background_b;
  float shadow_opacity; float source_aspect; float output_aspect; float background_mode;
  float gradient_from_r; float gradient_from_g; float gradient_from_b;
  float gradient_to_r; float gradient_to_g; float gradient_to_b;
  float gradient_angle; float gradient_animated; float gradient_speed; float time_seconds;
  float blur_amount; float dim_amount; float image_fit;
  float camera_enabled; float camera_x; float camera_y; float camera_scale; float camera_radius; float camera_aspect;
  float cursor_style; float cursor_opacity;
  float click_x; float click_y; float click_progress; float click_style;
  float shortcut_opacity;
  float crop_x; float crop_y; float crop_width; float crop_height;
  float subtitle_opacity;
  float motion_ratio; float motion_x; float motion_y;
  float cursor_motion_x; float cursor_motion_y;
  float motion_padding_x; float motion_padding_y;
} u;

layout(binding = 1) uniform highp sampler2D t_video;
layout(binding = 3) uniform highp sampler2D t_cursor;
layout(binding = 4) uniform highp sampler2D t_blurred;
layout(binding = 5) uniform highp sampler2D t_background;
layout(binding = 6) uniform highp sampler2D t_camera;
layout(binding = 7) uniform highp sampler2D t_shortcut;
layout(binding = 8) uniform highp sampler2D t_subtitle;

in highp vec2 v_uv;
layout(location = 0) out vec4 out_colour;

float src_aspect() { return max(u.source_aspect, 0.01); }
float out_aspect() { return max(u.output_aspect, 0.01); }

vec4 sample0(highp sampler2D t, vec2 uv) { return textureLod(t, uv, 0.0); }

float animated_gradient_angle() {
  return u.gradient_angle + u.time_seconds * u.gradient_speed * 45.0 * clamp(u.gradient_animated, 0.0, 1.0);
}

vec2 gradient_direction() {
  float r = animated_gradient_angle() * 0.017453292519943295;
  return vec2(cos(r), sin(r));
}

float gradient_mix_factor(vec2 uv) {
  return clamp(dot(uv - vec2(0.5, 0.5), gradient_direction()) + 0.5, 0.0, 1.0);
}

vec2 fill_uv_to_source_aspect(vec2 uv) {
  float a = src_aspect();
  float o = out_aspect();
  if (o > a) return vec2(uv.x, (uv.y - 0.5) * a / o + 0.5);
  return vec2((uv.x - 0.5) * o / a + 0.5, uv.y);
}

vec2 fit_uv_to_source_aspect(vec2 local_uv) {
  float a = src_aspect();
  float o = out_aspect();
  if (o > a) return vec2((local_uv.x - 0.5) / (a / o) + 0.5, local_uv.y);
  return vec2(local_uv.x, (local_uv.y - 0.5) / (o / a) + 0.5);
}

vec3 solid_colour() { return vec3(u.background_r, u.background_g, u.background_b); }

vec3 blurred_video_background(vec2 uv) {
  vec3 c = sample0(t_blurred, clamp(fill_uv_to_source_aspect(uv), 0.0, 1.0)).rgb;
  return mix(c, vec3(0.0), clamp(u.dim_amount, 0.0, 1.0));
}

vec3 image_background(vec2 uv) {
  vec2 d = vec2(textureSize(t_background, 0));
  float b = d.x / max(d.y, 1.0);
  float o = out_aspect();
  vec2 s;
  if (u.image_fit < 0.5) {
    if (o > b) s = vec2(uv.x, (uv.y - 0.5) * b / o + 0.5);
    else s = vec2((uv.x - 0.5) * o / b + 0.5, uv.y);
  } else {
    if (o > b) s = vec2((uv.x - 0.5) * o / b + 0.5, uv.y);
    else s = vec2(uv.x, (uv.y - 0.5) * b / o + 0.5);
    if (s.x < 0.0 || s.x > 1.0 || s.y < 0.0 || s.y > 1.0) return solid_colour();
  }
  vec3 c = sample0(t_background, clamp(s, 0.0, 1.0)).rgb;
  return mix(c, vec3(0.0), clamp(u.dim_amount, 0.0, 1.0));
}

vec3 background_colour(vec2 uv) {
#if BACKGROUND == 0
  return solid_colour();
#elif BACKGROUND == 3
  return image_background(uv);
#elif BACKGROUND == 2
  return blurred_video_background(uv);
#else
  vec3 from_c = vec3(u.gradient_from_r, u.gradient_from_g, u.gradient_from_b);
  vec3 to_c = vec3(u.gradient_to_r, u.gradient_to_g, u.gradient_to_b);
  return mix(from_c, to_c, gradient_mix_factor(uv));
#endif
}

vec4 composite_subtitle(vec4 base, vec2 uv) {
#if !SUBTITLE
  return base;
#endif
  if (u.subtitle_opacity <= 0.0) return base;
  vec4 sub = sample0(t_subtitle, uv);
  float s = sub.a * clamp(u.subtitle_opacity, 0.0, 1.0);
  return vec4(mix(base.rgb, sub.rgb, s), 1.0);
}

bool outside01(vec2 p) { return p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0; }

void main() {
  vec2 uv = v_uv;
  float p = clamp(u.style_padding, 0.0, 0.35);
  vec2 local_uv = (uv - vec2(p)) / (1.0 - 2.0 * p);
  vec2 fitted = fit_uv_to_source_aspect(local_uv);

#if !INTERIOR
  // A draw of the interior (every fragment inside the video rectangle, clear of its rounded corners, with its
  // source point inside the source) skips the background, corner and shadow maths.
  vec4 bg = vec4(background_colour(uv), 1.0);
  float r = clamp(u.corner_radius, 0.0, 0.5);
  vec2 q = abs(fitted - vec2(0.5)) - vec2(0.5 - r);
  float dist = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
  if (dist > 0.0) {
    float t = clamp(1.0 - dist / 0.14, 0.0, 1.0);
    float shadow = u.shadow_opacity * t * t * (3.0 - 2.0 * t);
    out_colour = composite_subtitle(vec4(mix(bg.rgb, vec3(0.0), shadow), 1.0), uv);
    return;
  }
  if (outside01(fitted)) {
    out_colour = composite_subtitle(bg, uv);
    return;
  }
#endif

  vec2 zoomed = (fitted - vec2(0.5)) / u.scale + vec2(u.offset_x, u.offset_y);
  vec2 crop_origin = vec2(u.crop_x, u.crop_y);
  vec2 crop_size = vec2(u.crop_width, u.crop_height);
  vec2 src = crop_origin + zoomed * crop_size;
#if !INTERIOR
  if (outside01(src)) {
    out_colour = composite_subtitle(bg, uv);
    return;
  }
#endif

  vec4 v = sample0(t_video, src);
#if ZOOM_BLUR
  if (abs(u.motion_ratio - 1.0) + abs(u.motion_x) + abs(u.motion_y) > 0.000001) {
    vec2 prev = crop_origin + (zoomed * u.motion_ratio + vec2(u.motion_x, u.motion_y)) * crop_size;
    vec4 sum = v;
    for (int i = 1; i <= 8; i++) {
      sum += sample0(t_video, clamp(mix(src, prev, float(i) / 8.0), 0.0, 1.0));
    }
    v = sum / 9.0;
  }
#endif

#if CAMERA
  if (u.camera_enabled > 0.5) {
    float w = u.camera_scale;
    vec2 box_origin = vec2(u.camera_x, u.camera_y);
    vec2 box_size = vec2(w, w * u.source_aspect);
    if (fitted.x >= box_origin.x && fitted.y >= box_origin.y && fitted.x <= box_origin.x + box_size.x &&
        fitted.y <= box_origin.y + box_size.y) {
      vec2 c = (fitted - box_origin) / box_size;
      float cr = clamp(u.camera_radius, 0.0, 0.5);
      vec2 cq = abs(c - vec2(0.5)) - vec2(0.5) + vec2(cr);
      float d = length(max(cq, vec2(0.0))) + min(max(cq.x, cq.y), 0.0) - cr;
      if (d <= 0.0) {
        vec2 square = vec2(min(1.0, 1.0 / u.camera_aspect), min(1.0, u.camera_aspect));
        vec2 cuv = (c - vec2(0.5)) * square + vec2(0.5);
        cuv.x = 1.0 - cuv.x;
        v = vec4(sample0(t_camera, cuv).rgb, 1.0);
      }
    }
  }
#endif

#if CLICK
  if (u.click_progress >= 0.0) {
    float k = clamp(u.click_progress, 0.0, 1.0);
    vec2 e = src - vec2(u.click_x, u.click_y);
    float cdist = length(vec2(e.x * u.source_aspect, e.y));
    float radius = 0.008 + k * 0.035;
    float ring = 1.0 - smoothstep(0.0015, 0.0045, abs(cdist - radius));
    float alpha = ring * (1.0 - k) * 0.82;
    vec3 ring_colour = u.click_style < 0.5 ? vec3(1.0) : vec3(0.655, 0.545, 0.98);
    v.rgb = mix(v.rgb, ring_colour, alpha);
  }
#endif

#if CURSOR
  if (u.cursor_scale_x > 0.0) {
    float cell = clamp(roundEven(u.cursor_style), 0.0, 2.0);
    vec2 hotspot = cell < 0.5 ? vec2(0.05, 0.04) : (cell < 1.5 ? vec2(0.28, 0.08) : vec2(0.5, 0.5));
    const int n = CURSOR_TRAIL != 0 ? 9 : 1;
    vec2 cursor = vec2(u.cursor_x, u.cursor_y);
    vec2 cursor_size = vec2(u.cursor_scale_x, u.cursor_scale_y);
    vec2 atlas = vec2(textureSize(t_cursor, 0));
    float cw = atlas.x / 3.0;
    vec4 acc = vec4(0.0);
    for (int s = 0; s < n; s++) {
      vec2 trail = vec2(u.cursor_motion_x, u.cursor_motion_y) * float(s) / 8.0;
      vec2 cu = (src - cursor - trail + hotspot * cursor_size) / cursor_size;
      if (cu.x >= 0.0 && cu.x <= 1.0 && cu.y >= 0.0 && cu.y <= 1.0) {
        vec2 at = vec2((cell * cw + cu.x * (cw - 1.0) + 0.5) / atlas.x, (cu.y * (atlas.y - 1.0) + 0.5) / atlas.y);
        vec4 texel = sample0(t_cursor, at);
        float a = texel.a * clamp(u.cursor_opacity, 0.0, 1.0);
        acc += vec4(texel.rgb * a, a) / float(n);
      }
    }
    v.rgb = v.rgb * (1.0 - acc.a) + acc.rgb;
  }
#endif

#if LABEL
  if (u.shortcut_opacity > 0.0) {
    // The label keeps its 512:96 shape on the video rectangle: its width is divided by the video's aspect.
    float h = 0.075;
    float w = 0.075 * (512.0 / 96.0) / src_aspect();
    vec2 box_origin = vec2(0.5 - w * 0.5, 0.88 - h * 0.5);
    if (fitted.x >= box_origin.x && fitted.x <= box_origin.x + w && fitted.y >= box_origin.y &&
        fitted.y <= box_origin.y + h) {
      vec4 label = sample0(t_shortcut, (fitted - box_origin) / vec2(w, h));
      float a = label.a * clamp(u.shortcut_opacity, 0.0, 1.0);
      v.rgb = mix(v.rgb, label.rgb, a);
    }
  }
#endif

  out_colour = composite_subtitle(vec4(v.rgb, 1.0), uv);
}
)";

}  // namespace

ShaderFeatures shader_features(const Uniforms& u) {
  ShaderFeatures f;
  f.background = u.background_mode < 0.5f ? 0 : u.background_mode > 2.5f ? 3 : u.background_mode > 1.5f ? 2 : 1;
  f.zoom_blur = std::fabs(u.motion_ratio - 1.0f) + std::fabs(u.motion_x) + std::fabs(u.motion_y) > 0.000001f;
  f.camera = u.camera_enabled > 0.5f;
  f.click = u.click_progress >= 0.0f;
  f.cursor = u.cursor_scale_x > 0.0f;
  f.cursor_trail = std::fabs(u.cursor_motion_x) + std::fabs(u.cursor_motion_y) > 0.000001f;
  f.label = u.shortcut_opacity > 0.0f;
  f.subtitle = u.subtitle_opacity > 0.0f;
  return f;
}

uint32_t ShaderFeatures::key() const {
  return background | zoom_blur << 2 | camera << 3 | click << 4 | cursor << 5 | cursor_trail << 6 | label << 7 |
         subtitle << 8 | interior << 9;
}

std::string_view compositor_vertex_source() { return vertex_source; }

std::string compositor_fragment_source(const ShaderFeatures& f) {
  std::string source = "#version 310 es\n";
  auto define = [&](const char* name, int value) {
    source += std::string("#define ") + name + " " + std::to_string(value) + "\n";
  };
  define("BACKGROUND", f.background);
  define("ZOOM_BLUR", f.zoom_blur);
  define("CAMERA", f.camera);
  define("CLICK", f.click);
  define("CURSOR", f.cursor);
  define("CURSOR_TRAIL", f.cursor_trail);
  define("LABEL", f.label);
  define("SUBTITLE", f.subtitle);
  define("INTERIOR", f.interior);
  source += fragment_body;
  return source;
}

}  // namespace pv::export_compositor
