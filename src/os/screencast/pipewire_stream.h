#pragma once
// A PipeWire video stream from a screen-cast remote: shared-memory buffers of 32-bit pixels (BGRx, RGBx,
// BGRA or RGBA, as the source offers), no faster than the asked frame rate, with the pointer's position when
// the source sends it as cursor metadata. A source that streams its picture in part of each buffer (GNOME puts a
// window in the corner of a monitor-sized one) says which part in its crop metadata: frames are that part.
//
// Threads: the stream runs on a PipeWire loop thread of its own, which calls the frame handler once per
// delivered picture and the end handler once when the stream fails or its source goes away. close() (or
// the destructor) runs on the caller's thread; no handler runs once it has returned.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "common/error.h"

namespace pv::os::screencast {

enum class PixelOrder { bgrx, rgbx };  // the byte order in memory; the fourth byte is never read

struct StreamPointer {
  int32_t x = 0;  // in the stream's pixels, from its top-left corner
  int32_t y = 0;
};

struct StreamRegion {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const StreamRegion&) const = default;
};

// The part of a buffer of `width` x `height` pixels the picture fills: the source's crop, clipped to the
// buffer, where it names one that is not empty; else the whole buffer.
StreamRegion picture_region(uint32_t width, uint32_t height, std::optional<StreamRegion> crop);

// A delivered buffer: a picture with the pointer where the source sent it, or the pointer alone (no pixels: the
// source sends a move of the pointer over an unchanged picture that way).
struct StreamFrame {
  std::span<const uint8_t> pixels;  // the picture's first pixel on: row_pitch bytes a row
  size_t row_pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  PixelOrder order = PixelOrder::bgrx;
  std::optional<StreamPointer> pointer;  // only in cursor-metadata streams, and only while it is on the source,
                                         // from the picture's top-left corner
};

using StreamFrameHandler = std::function<void(const StreamFrame&)>;
using StreamEndHandler = std::function<void(const Error&)>;

class PipeWireStream {
public:
  // Connects to the remote (the stream takes the descriptor) and to the node the portal granted.
  static Result<std::unique_ptr<PipeWireStream>> start(int remote_fd, uint32_t node_id, uint32_t max_frame_rate,
                                                       StreamFrameHandler on_frame, StreamEndHandler on_end);
  ~PipeWireStream();
  PipeWireStream(const PipeWireStream&) = delete;
  PipeWireStream& operator=(const PipeWireStream&) = delete;

  void close();
  uint64_t delivered_frames() const;  // pictures (not pointer moves alone) handed to the frame handler so far

  struct State;

private:
  explicit PipeWireStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Copies an RGBx row as BGRx (swaps the first and third byte of each pixel), in place.
void swap_red_and_blue(std::span<uint8_t> row);

}  // namespace pv::os::screencast
