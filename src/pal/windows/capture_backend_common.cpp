#include "pal/windows/capture_backend_common.h"

namespace pv::pal {
namespace {

class BlindPointerSampler final : public PointerSampler {
public:
  std::optional<os::PointerPosition> position() override { return std::nullopt; }
  CursorType cursor_shape() override { return CursorType::arrow; }
};

}  // namespace

std::unique_ptr<PointerSampler> open_pointer_sampler() {
  auto device = os::open_input_device();
  if (!device) return std::make_unique<BlindPointerSampler>();
  return std::make_unique<DevicePointerSampler>(std::move(*device));
}

bool file_attributes_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(path, ec);
}

}  // namespace pv::pal
