#pragma once
// The GPU the compositor draws with: an OpenGL ES 3.1+ context on an EGL display of Mesa's surfaceless
// platform (no window, no X server), with 2D RGBA8 textures, render targets, programs, one uniform block per
// program, 4-vertex strip draws, compute dispatches and read-back into the CPU textures the encoder takes.
// On this machine that is llvmpipe; on a machine with a GPU the same calls run on it. There is no CPU
// fallback: without a display or a context, opening fails.
//
// Threads: a GlDevice and everything made from it belong to the thread that opened it (its context is
// current there). make_current() moves it to the calling thread; the previous thread must not use it again.
//
// Programs are GLSL ES 3.10 text. Conventions a program relies on:
//   - a render program's fragment colour is written to location 0;
//   - the uniform block is bound at binding 0, sampled textures at the units given in the bindings,
//     storage images at the image units given;
//   - GL's rows start at the bottom of a render target (clip y = -1 is row 0); a vertex stage that wants
//     its clip y = +1 on the first row written (the first row read back) negates y.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "os/gpu/gpu.h"

namespace pv::os::gpu {

// The largest texture side the compositor accepts, as on the platform's baseline GPU limits.
inline constexpr uint32_t max_gl_texture_side = 8192;

// Byte order of the pixels a texture is filled from. A bgra texture is stored as is and read as RGBA by every
// program (the channels are swapped on sampling), so decoded frames are uploaded without conversion.
enum class PixelOrder { rgba, bgra };

struct GlTextureUse {
  bool render_target = false;  // can be drawn into and read back
  bool storage = false;        // can be written by a compute program (rgba order only)
};

class GlDevice;

class GlTexture {
public:
  ~GlTexture();
  GlTexture(const GlTexture&) = delete;
  GlTexture& operator=(const GlTexture&) = delete;
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  PixelOrder order() const { return order_; }
  // Unique among the textures of the process (a GL name or an address may be reused after a texture is gone).
  uint64_t serial() const { return serial_; }

private:
  friend class GlDevice;
  GlTexture() = default;
  uint64_t serial_ = 0;
  uint32_t name_ = 0;
  uint32_t framebuffer_ = 0;
  uint32_t width_ = 0, height_ = 0;
  PixelOrder order_ = PixelOrder::rgba;
};

class GlProgram {
public:
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;
  bool is_compute() const { return compute_; }

private:
  friend class GlDevice;
  GlProgram() = default;
  uint32_t name_ = 0;
  bool compute_ = false;
};

class GlBuffer {
public:
  ~GlBuffer();
  GlBuffer(const GlBuffer&) = delete;
  GlBuffer& operator=(const GlBuffer&) = delete;
  size_t size() const { return size_; }

private:
  friend class GlDevice;
  GlBuffer() = default;
  uint32_t name_ = 0;
  size_t size_ = 0;
};

// A rectangle of a render target's pixels in window coordinates: row 0 is the first row read back.
struct PixelBox {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width == 0 || height == 0; }
  bool operator==(const PixelBox&) const = default;
};

// A texture sampled by a program (linear filtering, edges clamped) at a texture unit.
struct SampledTexture {
  uint32_t unit = 0;
  const GlTexture* texture = nullptr;
};

// A texture written by a compute program at an image unit.
struct StorageImage {
  uint32_t unit = 0;
  const GlTexture* texture = nullptr;
};

struct AdapterDescription {
  std::string renderer;  // GL_RENDERER
  std::string vendor;    // GL_VENDOR
  std::string version;   // GL_VERSION
};

class GlDevice {
public:
  // Fails with "Failed to find suitable GPU adapter" (the EGL or GL detail as its cause) when no EGL display of
  // the surfaceless platform initialises or no OpenGL ES 3.1 context can be made.
  static Result<std::unique_ptr<GlDevice>> open();
  ~GlDevice();
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  const AdapterDescription& adapter() const { return adapter_; }
  // "renderer, vendor, version" in one line.
  std::string adapter_text() const;
  Status make_current();

  // Textures over max_gl_texture_side a side, or of size 0, are refused with a clear text.
  Result<std::unique_ptr<GlTexture>> create_texture(uint32_t width, uint32_t height, PixelOrder order,
                                                    GlTextureUse use = {});
  // Writes a whole texture from rows of width * 4 bytes, row_pitch bytes apart, in the texture's order.
  Status upload(GlTexture& texture, std::span<const uint8_t> pixels, size_t row_pitch);
  // Writes a rectangle at (x, y) from tightly packed rows.
  Status upload_region(GlTexture& texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       std::span<const uint8_t> pixels);

  Result<std::unique_ptr<GlProgram>> create_render_program(std::string_view vertex_source,
                                                           std::string_view fragment_source);
  Result<std::unique_ptr<GlProgram>> create_compute_program(std::string_view source);

  Result<std::unique_ptr<GlBuffer>> create_uniform_buffer(size_t bytes);
  void write_buffer(GlBuffer& buffer, std::span<const uint8_t> bytes);

  // One draw of a 4-vertex triangle strip without vertex buffers into the whole target, which is first cleared
  // to opaque black.
  void draw_strip(const GlProgram& program, GlTexture& target, const GlBuffer& uniforms,
                  std::span<const SampledTexture> textures);
  // The same draw limited to a box of the target (clipped to it); the pixels outside keep what they held, so
  // a frame can be drawn in parts, or over a still picture left from an earlier frame.
  void draw_strip_in(const GlProgram& program, GlTexture& target, const GlBuffer& uniforms,
                     std::span<const SampledTexture> textures, PixelBox box);
  // groups_x * groups_y * 1 workgroups; what the dispatch wrote is visible to every later draw or dispatch.
  void dispatch(const GlProgram& program, const GlBuffer& uniforms, std::span<const SampledTexture> textures,
                std::span<const StorageImage> images, uint32_t groups_x, uint32_t groups_y);

  // Reads a render target into a CPU texture of the same size as BGRA, its first row the target's row 0.
  // Waits for the GPU.
  Status read_back(const GlTexture& target, Texture2D& destination);
  // Waits until the GPU has finished everything submitted.
  void finish();

private:
  GlDevice() = default;
  void bind_inputs(uint32_t program, uint32_t uniforms, std::span<const SampledTexture> textures);
  void* display_ = nullptr;
  void* context_ = nullptr;
  uint32_t vertex_array_ = 0;
  AdapterDescription adapter_;
};

}  // namespace pv::os::gpu
