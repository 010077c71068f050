#include "compositor/background_blur.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pv::compositor {
namespace {

using os::gpu::GlDevice;
using os::gpu::PixelOrder;

// One source for both passes; AXIS picks the direction. Each fragment is one texel of the output (its window
// position is its texel position in either row order). The taps run over the offsets -r..r of the fixed 65
// (-32..32) in ascending order: the offsets beyond the radius add nothing, so not visiting them gives the same
// sums. Border texels repeat. Fragment passes, not compute: llvmpipe spreads a draw over all its threads.
constexpr std::string_view blur_vertex = R"(#version 310 es
void main() {
  vec2 p = vec2(gl_VertexID == 1 || gl_VertexID == 3 ? 1.0 : -1.0, gl_VertexID < 2 ? 1.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

std::string blur_fragment(const char* axis) {
  return std::string("#version 310 es\n#define AXIS ") + axis + R"(
precision highp float;
precision highp int;
layout(std140, binding = 0) uniform BlurUniforms { uint width; uint height; float radius; float sigma; } u;
layout(binding = 0) uniform highp sampler2D input_texture;
layout(location = 0) out vec4 output_texel;
const int MAX_BLUR_RADIUS = 32;
void main() {
  ivec2 id = ivec2(gl_FragCoord.xy);
  int r = min(int(u.radius), MAX_BLUR_RADIUS);
  float s = max(u.sigma, 0.001);
  ivec2 last = ivec2(int(u.width) - 1, int(u.height) - 1);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int i = -r; i <= r; i++) {
    ivec2 at = clamp(id + i * AXIS, ivec2(0), last);
    float w = exp(-float(i * i) / (2.0 * s * s));
    sum += w * texelFetch(input_texture, at, 0);
    weights += w;
  }
  output_texel = sum / max(weights, 0.0001);
}
)";
}

}  // namespace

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

Status BlurResources::build(GlDevice& device, uint32_t width, uint32_t height) {
  PV_TRY(texture_a_, device.create_texture(width, height, PixelOrder::rgba, {.render_target = true, .storage = true}));
  PV_TRY(texture_b_, device.create_texture(width, height, PixelOrder::rgba, {.render_target = true, .storage = true}));
  PV_TRY(horizontal_, device.create_render_program(blur_vertex, blur_fragment("ivec2(1, 0)")));
  PV_TRY(vertical_, device.create_render_program(blur_vertex, blur_fragment("ivec2(0, 1)")));
  PV_TRY(uniforms_, device.create_uniform_buffer(sizeof(BlurUniforms)));
  width_ = width;
  height_ = height;
  return ok();
}

Result<const os::gpu::GlTexture*> BlurResources::run(GlDevice& device, const os::gpu::GlTexture& source,
                                                     uint32_t width, uint32_t height, float blur_amount) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  if (!built()) {
    auto made = build(device, width, height);
    if (!made) {
      texture_a_.reset();
      return std::move(made).error().context("Failed to create the background blur");
    }
  }
  BlurUniforms values = blur_uniforms(width_, height_, blur_amount);
  uint8_t bytes[sizeof values];
  std::memcpy(bytes, &values, sizeof values);
  device.write_buffer(*uniforms_, bytes);
  os::gpu::SampledTexture horizontal_in[] = {{0, &source}};
  device.draw_strip(*horizontal_, *texture_a_, *uniforms_, horizontal_in);
  os::gpu::SampledTexture vertical_in[] = {{0, texture_a_.get()}};
  device.draw_strip(*vertical_, *texture_b_, *uniforms_, vertical_in);
  return texture_b_.get();
}

}  // namespace pv::compositor
