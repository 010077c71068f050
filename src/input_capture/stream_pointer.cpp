#include "input_capture/stream_pointer.h"

#include <atomic>
#include <cstdint>

namespace pv::input_capture {
namespace {

// Both coordinates in one word, so a reader never pairs the x of one report with the y of another.
std::atomic<uint64_t> board{0};
constexpr uint64_t kKnown = uint64_t{1} << 63;

uint64_t pack(os::PointerPosition p) {
  return kKnown | (uint64_t{static_cast<uint32_t>(p.x) & 0x7FFFFFFFu} << 32) | static_cast<uint32_t>(p.y);
}

}  // namespace

void publish_stream_pointer(os::PointerPosition position) { board.store(pack(position), std::memory_order_release); }

std::optional<os::PointerPosition> last_stream_pointer() {
  const uint64_t word = board.load(std::memory_order_acquire);
  if (!(word & kKnown)) return std::nullopt;
  // The x is kept in 31 bits: sign-extend it back.
  const auto x31 = static_cast<uint32_t>((word >> 32) & 0x7FFFFFFFu);
  const int32_t x = static_cast<int32_t>(x31 << 1) >> 1;
  return os::PointerPosition{x, static_cast<int32_t>(static_cast<uint32_t>(word))};
}

void forget_stream_pointer() { board.store(0, std::memory_order_release); }

}  // namespace pv::input_capture
