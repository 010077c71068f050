#include "capture/capture_backend_common.h"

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

TickerReport run_backend_ticker(BackendTickerInputs& in, const char* first_frame_line,
                                const LatestFrameWriter& write_latest) {
  std::unique_ptr<PointerSampler> sampler = pointer_sampler_or_blind();
  SystemTickerClock clock;
  TickerInputs ticker;
  ticker.frame_rate = in.frame_rate;
  ticker.stop_flag = in.stop_flag.get();
  ticker.pause_clock = in.pause_clock.get();
  ticker.frame_counter = in.frame_counter.get();
  ticker.first_frame = in.first_frame_lock.get();
  ticker.first_frame_sender = std::move(in.first_frame_sender);
  ticker.frame_event_sender = in.frame_event_sender ? &*in.frame_event_sender : nullptr;
  ticker.sampler = sampler.get();
  ticker.clock = &clock;
  ticker.first_frame_line = first_frame_line;
  return run_encoder_ticker(ticker, write_latest);
}

bool file_attributes_readable(const std::filesystem::path& path) {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(path, ec);
}

}  // namespace pv::pal
