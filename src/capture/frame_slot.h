#pragma once
// The latest captured frame, handed from a capture side to an encoder side. Neither side waits for the other:
// publishing replaces the frame, loading takes a shared reference to the current one, and the frame a
// publish replaced is released when its last reader lets go of it (never under the lock). Each publish gets
// the next generation number (the first is 1), so a reader can tell "the same frame as last time" apart from
// "a new frame" even when a pool hands out the same object again.
//
// Threads: any number of publishers and readers, from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace pv::capture {

template <class Frame>
class FrameSlot {
public:
  struct Loaded {
    std::shared_ptr<const Frame> frame;  // nothing before the first publish
    uint64_t generation = 0;             // 0 before the first publish
  };

  void publish(std::shared_ptr<const Frame> frame) {
    std::shared_ptr<const Frame> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(frame_, std::move(frame));
      ++generation_;
    }
    // `previous` is released here, outside the lock: freeing a large frame never blocks a reader.
  }

  // The current frame, or nothing before the first publish.
  std::shared_ptr<const Frame> load() const {
    std::lock_guard lock(mutex_);
    return frame_;
  }

  // The current frame with the generation it was published as.
  Loaded load_with_generation() const {
    std::lock_guard lock(mutex_);
    return Loaded{frame_, generation_};
  }

private:
  mutable std::mutex mutex_;  // held only for the swap or the copy of one reference
  std::shared_ptr<const Frame> frame_;
  uint64_t generation_ = 0;
};

}  // namespace pv::capture
