#pragma once
// What changed in each of the last few published frames of a frame slot, by the slot's generation, so the
// encoder side, which takes only the latest frame and so may pass over several, can tell what changed between
// the frame it wrote last and the one it writes now.
//
// Threads: one recorder (the publisher, before each publish), any number of readers; an internal mutex.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "common/pixel_region.h"

namespace pv::capture {

class ChangeHistory {
public:
  // Generations kept: an encoder that falls further behind than this converts the whole frame once.
  static constexpr size_t depth = 16;

  // The changes of `generation` against the one before it (nothing: any part); generations come in order.
  void record(uint64_t generation, const std::optional<PixelRegion>& changes) {
    std::lock_guard lock(mutex_);
    entries_[generation % depth] = Entry{generation, changes};
  }

  // The changes from generation `from` to `to` (from < to); nothing when any of them is no longer held, or
  // `from` is 0 (no frame before).
  std::optional<PixelRegion> between(uint64_t from, uint64_t to) const {
    if (from == 0 || to <= from || to - from > depth) return std::nullopt;
    std::lock_guard lock(mutex_);
    std::optional<PixelRegion> changes = PixelRegion{};
    for (uint64_t g = from + 1; g <= to && changes; ++g) {
      const Entry& entry = entries_[g % depth];
      if (entry.generation != g) return std::nullopt;
      add_changes(changes, entry.changes);
    }
    return changes;
  }

private:
  struct Entry {
    uint64_t generation = 0;
    std::optional<PixelRegion> changes;
  };
  mutable std::mutex mutex_;
  std::array<Entry, depth> entries_{};
};

}  // namespace pv::capture
