#include "compositor/background_blur.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pv::compositor {
namespace {

using os::gpu::GlDevice;
using os::gpu::PixelOrder;

// One source for both passes; AXIS picks the direction. The loop runs over the fixed 65 offsets and skips those
// beyond the radius; border texels repeat.
std::string blur_source(const char* axis) {
  return std::string("#version 310 es\n#define AXIS ") + axis + R"(
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;
layout(std140, binding = 0) uniform BlurUniforms { uint width; uint height; float radius; float sigma; } u;
layout(binding = 0) uniform highp sampler2D input_texture;
layout(rgba8, binding = 1) writeonly uniform highp image2D output_texture;
const int MAX_BLUR_RADIUS = 32;
void main() {
  uvec2 id = gl_GlobalInvocationID.xy;
  if (id.x >= u.width || id.y >= u.height) return;
  int r = min(int(u.radius), MAX_BLUR_RADIUS);
  float s = max(u.sigma, 0.001);
  ivec2 last = ivec2(int(u.width) - 1, int(u.height) - 1);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int i = -MAX_BLUR_RADIUS; i <= MAX_BLUR_RADIUS; i++) {
    if (abs(i) > r) continue;
    ivec2 at = clamp(ivec2(id) + i * AXIS, ivec2(0), last);
    float w = exp(-float(i * i) / (2.0 * s * s));
    sum += w * texelFetch(input_texture, at, 0);
    weights += w;
  }
  imageStore(output_texture, ivec2(id), sum / max(weights, 0.0001));
}
)";
}

uint32_t groups(uint32_t size) { return (size + blur_workgroup_size - 1) / blur_workgroup_size; }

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
  PV_TRY(horizontal_, device.create_compute_program(blur_source("ivec2(1, 0)")));
  PV_TRY(vertical_, device.create_compute_program(blur_source("ivec2(0, 1)")));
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
  os::gpu::StorageImage horizontal_out[] = {{1, texture_a_.get()}};
  device.dispatch(*horizontal_, *uniforms_, horizontal_in, horizontal_out, groups(width_), groups(height_));
  os::gpu::SampledTexture vertical_in[] = {{0, texture_a_.get()}};
  os::gpu::StorageImage vertical_out[] = {{1, texture_b_.get()}};
  device.dispatch(*vertical_, *uniforms_, vertical_in, vertical_out, groups(width_), groups(height_));
  return texture_b_.get();
}

}  // namespace pv::compositor
