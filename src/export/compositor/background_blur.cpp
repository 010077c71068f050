#include "export/compositor/background_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "export/compositor/draw_boxes.h"

namespace pv::export_compositor {
namespace {

using os::gpu::GlDevice;
using os::gpu::PixelBox;
using os::gpu::PixelOrder;

// Draws a pass into every texel of the target outside `unread`.
void draw_outside(GlDevice& device, const os::gpu::GlProgram& program, os::gpu::GlTexture& target,
                  const os::gpu::GlBuffer& uniforms, std::span<const os::gpu::SampledTexture> inputs,
                  const PixelBox& unread) {
  if (unread.empty()) {
    device.draw_strip(program, target, uniforms, inputs);
    return;
  }
  for (const PixelBox& part : around({0, 0, target.width(), target.height()}, unread))
    device.draw_strip_in(program, target, uniforms, inputs, part);
}

// One source for both passes; AXIS picks the direction. Each fragment is one texel of the output (its window
// position is its texel position in either row order). The taps run over the offsets -r..r (r at most 32).
// Border texels repeat. Fragment passes, not compute: llvmpipe spreads a draw over all its threads.
constexpr std::string_view blur_vertex = R"(#version 310 es
void main() {
  vec2 p = vec2(gl_VertexID == 1 || gl_VertexID == 3 ? 1.0 : -1.0, gl_VertexID < 2 ? 1.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// What every pass's fragment shader starts with after its #version and #define lines.
constexpr std::string_view pass_prelude = R"(precision highp float;
precision highp int;
layout(std140, binding = 0) uniform BlurUniforms { uint width; uint height; float radius; float sigma; } u;
layout(binding = 0) uniform highp sampler2D input_texture;
layout(location = 0) out vec4 output_texel;
)";

std::string pass_fragment(const std::string& define, std::string_view body) {
  return "#version 310 es\n#define " + define + "\n" + std::string(pass_prelude) + std::string(body);
}

// The taps' weights are worked out here and written into the program as constants (normalised, the two taps at
// the same distance summed with one weight): llvmpipe then runs no exp() per tap and texel.
std::string blur_fragment(const char* axis, int radius, float sigma) {
  const int r = std::clamp(radius, 0, max_blur_radius);
  const double s = std::max(static_cast<double>(sigma), 0.001);
  std::vector<double> weights(static_cast<size_t>(r) + 1);
  double total = 0;
  for (int i = 0; i <= r; ++i) {
    weights[static_cast<size_t>(i)] = std::exp(-static_cast<double>(i * i) / (2.0 * s * s));
    total += i == 0 ? weights[0] : 2 * weights[static_cast<size_t>(i)];
  }
  std::string taps;
  char line[256];
  std::snprintf(line, sizeof line, "  vec4 sum = %#.9g * texelFetch(input_texture, id, 0);\n", weights[0] / total);
  taps += line;
  for (int i = 1; i <= r; ++i) {
    std::snprintf(line, sizeof line,
                  "  sum += %#.9g * (texelFetch(input_texture, clamp(id - %d * AXIS, ivec2(0), last), 0) + "
                  "texelFetch(input_texture, clamp(id + %d * AXIS, ivec2(0), last), 0));\n",
                  weights[static_cast<size_t>(i)] / total, i, i);
    taps += line;
  }
  return pass_fragment(std::string("AXIS ") + axis, R"(void main() {
  ivec2 id = ivec2(gl_FragCoord.xy);
  ivec2 last = ivec2(int(u.width) - 1, int(u.height) - 1);
)" + taps + R"(  output_texel = sum;
}
)");
}

// The box average of each DIVISOR x DIVISOR block of the source: one linear tap at the centre of each 2 x 2
// sub-block averages its four texels exactly. Uniforms: the source's size; blocks past its edge repeat the
// border (clamped taps).
std::string reduce_fragment(uint32_t divisor) {
  return pass_fragment("DIVISOR " + std::to_string(divisor), R"(void main() {
  vec2 size = vec2(float(u.width), float(u.height));
  vec2 block = floor(gl_FragCoord.xy);
  vec2 last = floor((size - vec2(1.0)) / float(DIVISOR));
  vec2 origin = block * float(DIVISOR);
  vec4 sum = vec4(0.0);
  for (int y = 0; y < DIVISOR / 2; y++)
    for (int x = 0; x < DIVISOR / 2; x++) {
      vec2 at = min(origin + vec2(float(2 * x + 1), float(2 * y + 1)), size - vec2(1.0));
      // The outermost blocks carry the border texels themselves: the blur repeats them past the edge, as the
      // full-resolution blur repeats the source's border.
      at = mix(at, vec2(0.5), vec2(equal(block, vec2(0.0))));
      at = mix(at, size - vec2(0.5), vec2(equal(block, last)));
      sum += texture(input_texture, at / size);
    }
  output_texel = sum / float((DIVISOR / 2) * (DIVISOR / 2));
}
)");
}

}  // namespace

uint32_t blur_divisor_for(float blur_amount) { return blur_uniforms(1, 1, blur_amount).radius >= 13.1f ? 2 : 1; }

BlurUniforms blur_uniforms(uint32_t width, uint32_t height, float blur_amount) {
  float radius = std::max(0.0f, std::min(1.0f, blur_amount)) * 28 + 2;
  return {width, height, radius, 0.4f * radius};
}

Result<BlurResources> BlurResources::create(GlDevice& device) {
  BlurResources resources;
  PV_TRY(resources.placeholder_, device.create_texture(1, 1, PixelOrder::rgba, {.storage = true}));
  const uint8_t zero[4] = {0, 0, 0, 0};
  PV_TRY_STATUS(device.upload(*resources.placeholder_, zero, 4));
  return resources;
}

Status BlurResources::build(GlDevice& device, uint32_t width, uint32_t height, uint32_t divisor) {
  const uint32_t w = blurred_size(width, divisor), h = blurred_size(height, divisor);
  PV_TRY(texture_a_, device.create_texture(w, h, PixelOrder::rgba, {.render_target = true, .storage = true}));
  PV_TRY(texture_b_, device.create_texture(w, h, PixelOrder::rgba, {.render_target = true, .storage = true}));
  if (divisor > 1) {
    PV_TRY(reduced_, device.create_texture(w, h, PixelOrder::rgba, {.render_target = true}));
    PV_TRY(reduce_, device.create_render_program(blur_vertex, reduce_fragment(divisor)));
    PV_TRY(reduce_uniforms_, device.create_uniform_buffer(sizeof(BlurUniforms)));
  } else {
    reduced_.reset();
    reduce_.reset();
    reduce_uniforms_.reset();
  }
  if (!uniforms_) {
    PV_TRY(uniforms_, device.create_uniform_buffer(sizeof(BlurUniforms)));
  }
  width_ = width;
  height_ = height;
  divisor_ = divisor;
  return ok();
}

Result<const os::gpu::GlTexture*> BlurResources::run(GlDevice& device, const os::gpu::GlTexture& source, uint32_t width,
                                                     uint32_t height, float blur_amount, uint32_t divisor,
                                                     PixelBox unread) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  divisor = divisor >= 4 ? 4 : divisor >= 2 ? 2 : 1;
  if (!built() || width != width_ || height != height_ || divisor != divisor_) {
    auto made = build(device, width, height, divisor);
    if (!made) {
      texture_a_.reset();
      return std::move(made).error().context("Failed to create the background blur");
    }
  }
  BlurUniforms values = blur_uniforms(texture_a_->width(), texture_a_->height(), blur_amount);
  if (divisor > 1) {
    const float d = static_cast<float>(divisor);
    values.radius = std::ceil(values.radius / d);
    // The box average and the linear scaling back up blur too: take their variance off the Gaussian's.
    const float variance = values.sigma * values.sigma / (d * d) - (d * d - 1) / (12 * d * d) - 1.0f / 6.0f;
    values.sigma = std::sqrt(std::max(variance, 0.01f));
  }
  const int radius = std::min(static_cast<int>(values.radius), max_blur_radius);
  if (!horizontal_ || radius != program_radius_ || values.sigma != program_sigma_) {
    horizontal_.reset();
    auto made_horizontal =
        device.create_render_program(blur_vertex, blur_fragment("ivec2(1, 0)", radius, values.sigma));
    if (!made_horizontal) return std::move(made_horizontal).error().context("Failed to create the background blur");
    auto made_vertical = device.create_render_program(blur_vertex, blur_fragment("ivec2(0, 1)", radius, values.sigma));
    if (!made_vertical) return std::move(made_vertical).error().context("Failed to create the background blur");
    horizontal_ = std::move(*made_horizontal);
    vertical_ = std::move(*made_vertical);
    program_radius_ = radius;
    program_sigma_ = values.sigma;
  }
  // B's texels outside `unread` read A up to `radius` rows away, and A's read the reduced source up to
  // `radius` columns away: each earlier pass leaves a smaller box undrawn.
  unread = intersect(unread, {0, 0, texture_b_->width(), texture_b_->height()});
  const auto r = static_cast<uint32_t>(radius);
  const PixelBox unread_a = shrink(unread, 0, r), unread_reduced = shrink(unread_a, r, 0);
  const os::gpu::GlTexture* input = &source;
  if (divisor > 1) {
    const BlurUniforms sizes{width, height, 0, 0};
    uint8_t size_bytes[sizeof sizes];
    std::memcpy(size_bytes, &sizes, sizeof sizes);
    device.write_buffer(*reduce_uniforms_, size_bytes);
    os::gpu::SampledTexture reduce_in[] = {{0, &source}};
    draw_outside(device, *reduce_, *reduced_, *reduce_uniforms_, reduce_in, unread_reduced);
    input = reduced_.get();
  }
  uint8_t bytes[sizeof values];
  std::memcpy(bytes, &values, sizeof values);
  device.write_buffer(*uniforms_, bytes);
  os::gpu::SampledTexture horizontal_in[] = {{0, input}};
  draw_outside(device, *horizontal_, *texture_a_, *uniforms_, horizontal_in, unread_a);
  os::gpu::SampledTexture vertical_in[] = {{0, texture_a_.get()}};
  draw_outside(device, *vertical_, *texture_b_, *uniforms_, vertical_in, unread);
  return texture_b_.get();
}

}  // namespace pv::export_compositor
