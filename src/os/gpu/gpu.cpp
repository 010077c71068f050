#include "os/gpu/gpu.h"

#include <algorithm>
#include <cstring>

namespace pv::os::gpu {
namespace {

constexpr size_t row_alignment = 64;
// The largest texture side accepted, as on the platform's feature level 11 hardware.
constexpr uint32_t max_texture_dimension = 16384;

}  // namespace

Texture2D::Texture2D(const Device* owner, TextureDesc desc)
    : owner_(owner),
      desc_(desc),
      row_pitch_((static_cast<size_t>(desc.width) * bytes_per_pixel + row_alignment - 1) / row_alignment *
                 row_alignment) {
  storage_.resize(row_pitch_ * desc.height * desc.array_size + row_alignment);
  auto address = reinterpret_cast<uintptr_t>(storage_.data());
  offset_ = (row_alignment - address % row_alignment) % row_alignment;
}

std::span<uint8_t> Texture2D::pixels(uint32_t subresource) {
  size_t slice = row_pitch_ * desc_.height;
  return {storage_.data() + offset_ + slice * std::min(subresource, desc_.array_size - 1), slice};
}

std::span<const uint8_t> Texture2D::pixels(uint32_t subresource) const {
  return const_cast<Texture2D*>(this)->pixels(subresource);
}

Status DeviceContext::copy_resource(Texture2D& destination, const Texture2D& source) {
  auto lock = device_.lock();
  const auto& d = destination.desc();
  const auto& s = source.desc();
  if (d.width != s.width || d.height != s.height || d.array_size != s.array_size || d.format != s.format)
    return Error("copy_resource needs textures of the same description");
  for (uint32_t i = 0; i < s.array_size; ++i) {
    auto from = source.pixels(i);
    std::memcpy(destination.pixels(i).data(), from.data(), from.size());
  }
  return ok();
}

Status DeviceContext::copy_subresource_region(Texture2D& destination, uint32_t destination_subresource, uint32_t x,
                                              uint32_t y, uint32_t, const Texture2D& source,
                                              uint32_t source_subresource, const std::optional<Box>& box) {
  auto lock = device_.lock();
  const auto& d = destination.desc();
  const auto& s = source.desc();
  if (d.format != s.format) return Error("copy_subresource_region needs textures of the same format");
  if (destination_subresource >= d.array_size || source_subresource >= s.array_size)
    return Error("copy_subresource_region: no such subresource");
  Box b = box.value_or(Box{0, 0, 0, s.width, s.height, 1});
  b.right = std::min(b.right, s.width);
  b.bottom = std::min(b.bottom, s.height);
  if (b.left >= b.right || b.top >= b.bottom || x >= d.width || y >= d.height) return ok();
  uint32_t w = std::min(b.right - b.left, d.width - x);
  uint32_t h = std::min(b.bottom - b.top, d.height - y);
  auto from = source.pixels(source_subresource);
  auto to = destination.pixels(destination_subresource);
  for (uint32_t row = 0; row < h; ++row) {
    std::memcpy(to.data() + (y + row) * destination.row_pitch() + x * bytes_per_pixel,
                from.data() + (b.top + row) * source.row_pitch() + b.left * bytes_per_pixel, w * bytes_per_pixel);
  }
  return ok();
}

Status DeviceContext::update_subresource(Texture2D& destination, uint32_t subresource, std::span<const uint8_t> data,
                                         size_t source_row_pitch) {
  auto lock = device_.lock();
  const auto& d = destination.desc();
  if (subresource >= d.array_size) return Error("update_subresource: no such subresource");
  size_t row_bytes = static_cast<size_t>(d.width) * bytes_per_pixel;
  if (source_row_pitch < row_bytes || data.size() < source_row_pitch * (d.height - 1) + row_bytes)
    return Error("update_subresource: the data is smaller than the texture");
  auto to = destination.pixels(subresource);
  for (uint32_t row = 0; row < d.height; ++row)
    std::memcpy(to.data() + row * destination.row_pitch(), data.data() + row * source_row_pitch, row_bytes);
  return ok();
}

std::vector<Adapter> enumerate_adapters() { return {Adapter{0, "CPU texture device"}}; }

Device::Device(Adapter adapter, uint32_t flags)
    : adapter_(std::move(adapter)), flags_(flags), context_(std::make_unique<DeviceContext>(*this)) {}

Device::~Device() = default;

std::unique_lock<std::recursive_mutex> Device::lock() {
  return protected_ ? std::unique_lock<std::recursive_mutex>(mutex_) : std::unique_lock<std::recursive_mutex>();
}

Result<TexturePtr> Device::create_texture_2d(const TextureDesc& desc) {
  if (desc.width == 0 || desc.height == 0 || desc.array_size == 0 || desc.width > max_texture_dimension ||
      desc.height > max_texture_dimension)
    return Error("invalid texture size " + std::to_string(desc.width) + "x" + std::to_string(desc.height));
  return std::make_shared<Texture2D>(this, desc);
}

Result<DeviceAndContext> create_device(const Adapter* adapter, DriverType driver_type, uint32_t flags) {
  auto adapters = enumerate_adapters();
  if (adapter && driver_type != DriverType::unknown)
    return Error("a device on a given adapter needs the unknown driver type");
  if (!adapter && driver_type != DriverType::hardware)
    return Error("the default adapter needs the hardware driver type");
  Adapter chosen = adapter ? *adapter : adapters.front();
  if (chosen.index >= adapters.size()) return Error("no such adapter");
  auto device = std::make_shared<Device>(chosen, flags);
  DeviceContext* context = &device->immediate_context();
  return DeviceAndContext{std::move(device), context};
}

}  // namespace pv::os::gpu
