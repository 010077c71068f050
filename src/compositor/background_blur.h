#pragma once
// The blurred-recording background: a separable Gaussian in two passes at the source's full resolution
// (horizontal into texture A, vertical into texture B), 8 bits per channel in between.

#include <cstdint>
#include <memory>

#include "common/error.h"
#include "os/gpu/gl_device.h"

namespace pv::compositor {

inline constexpr int max_blur_radius = 32;

struct BlurUniforms {
  uint32_t width;
  uint32_t height;
  float radius;
  float sigma;
};
static_assert(sizeof(BlurUniforms) == 16);

// Radius 2 to 30 texels (blur amount clamped to 0..1), sigma 0.4 x radius.
BlurUniforms blur_uniforms(uint32_t width, uint32_t height, float blur_amount);

class BlurResources {
public:
  // The 1x1 placeholder bound on frames without blur; the blur objects appear on the first blurred frame.
  static Result<BlurResources> create(os::gpu::GlDevice& device);

  const os::gpu::GlTexture& placeholder() const { return *placeholder_; }
  bool built() const { return texture_a_ != nullptr; }

  // Texture B can be read back (it is also a render target), for checks of the blur alone.
  // Blurs the source (width x height, the recorded video size) and gives the blurred texture (texture B).
  Result<const os::gpu::GlTexture*> run(os::gpu::GlDevice& device, const os::gpu::GlTexture& source, uint32_t width,
                                        uint32_t height, float blur_amount);

private:
  Status build(os::gpu::GlDevice& device, uint32_t width, uint32_t height);

  std::unique_ptr<os::gpu::GlTexture> placeholder_;
  std::unique_ptr<os::gpu::GlTexture> texture_a_, texture_b_;
  std::unique_ptr<os::gpu::GlProgram> horizontal_, vertical_;
  std::unique_ptr<os::gpu::GlBuffer> uniforms_;
  uint32_t width_ = 0, height_ = 0;
};

}  // namespace pv::compositor
