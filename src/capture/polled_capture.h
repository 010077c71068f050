#pragma once
// The fallback capture back end: it duplicates the monitor the target lies on, copies every new desktop image
// into a pooled CPU buffer, and an encoder thread feeds the latest buffer at the recording's frame rate
// through a pipe into the ffmpeg tool, which crops (window and area targets), scales and encodes
// raw_video.mp4. It runs the audio capture and, when the recording stops, muxes the audio into raw.mp4.
//
// Threads: dxgi_capture_session runs on the video capture thread and blocks until the stop message; it starts
// a capture thread and an encoder thread and joins both before it returns. The buffer pool's mutex is held
// only to pop or push one buffer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/capture_outcome.h"
#include "capture/capture_params.h"
#include "capture/capture_sizes.h"
#include "capture/frame_slot.h"
#include "common/error.h"
#include "common/guarded.h"

namespace pv::pal {

// A steady recording allocates no new frame buffers; more spares than this would only hold memory.
inline constexpr size_t kMaxSpareFrameBuffers = 5;
// How long one "acquire next frame" waits for the desktop to change.
inline constexpr std::chrono::milliseconds kAcquireTimeout{100};

struct FrameBufferPool {
  explicit FrameBufferPool(size_t size) : buffer_size(size) {}
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> spare;  // guarded by mutex
  const size_t buffer_size;                 // capture width x capture height x 4
};

// The last spare buffer, else a new zero-filled one.
std::vector<uint8_t> take_frame_buffer(FrameBufferPool& pool);
// Kept while fewer than 5 are spare and the size is right; freed otherwise.
void return_frame_buffer(FrameBufferPool& pool, std::vector<uint8_t> buffer);

// The process's one pool of `buffer_size` buffers: a recording takes the spares the one before it left, so
// recording after recording allocates no new buffers. Another size replaces the pool (the old one's buffers
// are freed as their holders let go). Any thread.
std::shared_ptr<FrameBufferPool> recording_frame_buffer_pool(size_t buffer_size);

// What the fallback publishes: one buffer that goes back to its pool when the last holder lets go.
class PooledFrame {
public:
  PooledFrame(std::vector<uint8_t> buffer, std::shared_ptr<FrameBufferPool> pool)
      : buffer_(std::move(buffer)), pool_(std::move(pool)) {}
  ~PooledFrame() {
    if (pool_) return_frame_buffer(*pool_, std::move(buffer_));
  }
  PooledFrame(const PooledFrame&) = delete;
  PooledFrame& operator=(const PooledFrame&) = delete;
  const std::vector<uint8_t>& bytes() const { return buffer_; }

private:
  std::vector<uint8_t> buffer_;
  std::shared_ptr<FrameBufferPool> pool_;
};

// The crop of a window target: the window's stored bounds (the rectangle the rest of the recording uses for
// it) relative to the monitor's origin, placed inside the capture.
Result<CropBox> dxgi_window_crop(const WindowTarget& window, int32_t monitor_x, int32_t monitor_y, PixelSize capture);

Result<CaptureOutcome> dxgi_capture_session(VideoCaptureParams params);

}  // namespace pv::pal
