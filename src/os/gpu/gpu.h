#pragma once
// The GPU device, its immediate context and 2D textures, as the capture, encoder and decoder code expects of
// them. Textures here are CPU-backed: recording and decoding need no GPU work on this machine, and a CPU
// texture hands its pixels to the encoder without a read-back. (The compositor brings its own GPU textures.)
//
// Threads: a Device may be used from any thread. With multithread protection on (set_multithread_protected),
// the context's copies are serialised by the device's lock, so a capture callback, an encoder thread and a
// decoder can share one device. Reading a texture's pixels directly is safe while nobody copies into that
// texture; the texture pools of the capture paths guarantee that for textures held by the encoder.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace pv::os::gpu {

enum class Format { b8g8r8a8_unorm, r8g8b8a8_unorm };
inline constexpr uint32_t bytes_per_pixel = 4;

struct TextureDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t array_size = 1;
  Format format = Format::b8g8r8a8_unorm;
};

// A region of a subresource: [left, right) x [top, bottom) (front/back always 0..1 for 2D textures).
struct Box {
  uint32_t left = 0, top = 0, front = 0, right = 0, bottom = 0, back = 1;
};

class Device;

class Texture2D {
public:
  Texture2D(const Device* owner, TextureDesc desc);
  const TextureDesc& desc() const { return desc_; }
  const Device* device() const { return owner_; }
  // Bytes between rows of one subresource (rows are 64-byte aligned for the converters' vector loads).
  size_t row_pitch() const { return row_pitch_; }
  // The pixels of one array slice, row_pitch() * height bytes.
  std::span<uint8_t> pixels(uint32_t subresource);
  std::span<const uint8_t> pixels(uint32_t subresource) const;

private:
  const Device* owner_;
  TextureDesc desc_;
  size_t row_pitch_;
  std::vector<uint8_t, std::allocator<uint8_t>> storage_;
  size_t offset_ = 0;  // of the first 64-byte aligned byte in storage_
};

using TexturePtr = std::shared_ptr<Texture2D>;

class DeviceContext {
public:
  explicit DeviceContext(Device& device) : device_(device) {}
  // Copies a whole texture into another of the same description.
  Status copy_resource(Texture2D& destination, const Texture2D& source);
  // Copies a region (the whole source subresource without a box) to (x, y) of the destination subresource.
  // Parts outside either texture are clipped, as the platform does.
  Status copy_subresource_region(Texture2D& destination, uint32_t destination_subresource, uint32_t x, uint32_t y,
                                 uint32_t z, const Texture2D& source, uint32_t source_subresource,
                                 const std::optional<Box>& box);
  // Writes CPU pixels into a subresource.
  Status update_subresource(Texture2D& destination, uint32_t subresource, std::span<const uint8_t> data,
                            size_t source_row_pitch);

private:
  Device& device_;
};

// Adapters this machine offers; the first is the default.
struct Adapter {
  uint32_t index = 0;
  std::string description;
};
std::vector<Adapter> enumerate_adapters();

enum class DriverType { unknown = 0, hardware = 1 };
inline constexpr uint32_t create_bgra_support = 0x20;
inline constexpr uint32_t create_video_support = 0x800;

class Device {
public:
  Device(Adapter adapter, uint32_t flags);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  Result<TexturePtr> create_texture_2d(const TextureDesc& desc);
  DeviceContext& immediate_context() { return *context_; }
  void set_multithread_protected(bool on) { protected_ = on; }
  bool multithread_protected() const { return protected_; }
  const Adapter& adapter() const { return adapter_; }
  uint32_t flags() const { return flags_; }

  // Held by the context's operations while multithread protection is on.
  std::unique_lock<std::recursive_mutex> lock();

private:
  Adapter adapter_;
  uint32_t flags_;
  bool protected_ = false;
  std::recursive_mutex mutex_;
  std::unique_ptr<DeviceContext> context_;
};

struct DeviceAndContext {
  std::shared_ptr<Device> device;
  DeviceContext* context = nullptr;  // owned by the device
};

// A device on the given adapter (driver type unknown) or on the default one (driver type hardware).
Result<DeviceAndContext> create_device(const Adapter* adapter, DriverType driver_type, uint32_t flags);

}  // namespace pv::os::gpu
