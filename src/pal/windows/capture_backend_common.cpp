#include "pal/windows/capture_backend_common.h"

namespace pv::pal {
namespace {

class BlindPointerSampler final : public PointerSampler {
public:
  std::optional<os::PointerPosition> position() override { return std::nullopt; }
  CursorType cursor_shape() override { return CursorType::arrow; }
};

}  // namespace

std::unique_ptr<PointerSampler> pointer_sampler_or_blind() {
  auto sampler = open_pointer_sampler();
  if (!sampler) return std::make_unique<BlindPointerSampler>();
  return std::move(*sampler);
}

bool file_attributes_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(path, ec);
}

}  // namespace pv::pal
