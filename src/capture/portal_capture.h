#pragma once
// The Wayland capture back end: the desktop's screen-cast portal grants a PipeWire stream of a monitor (for a
// display or an area, which is then cropped) or of a window (the portal's own picker chooses it); each picture
// is copied on the stream's thread into a pooled texture and published in the latest-frame slot, and the
// encoder thread writes the latest one at the recording's frame rate into raw_video.mp4, as the X11 back end
// does (constant rate, pause, stop and failure rules of the shared session frame).
//
// The pointer: where the portal sends it as metadata, each frame's pointer sample comes from the stream;
// where it is drawn into the picture, the samples come from wherever the X11 sampler can see it (Xwayland),
// else they are blind.
//
// Threads: portal_capture_session runs on the video capture thread and blocks until the stop message; the
// frame handler runs on the stream's PipeWire thread under the state's mutex; the encoder thread is its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/capture_outcome.h"
#include "capture/capture_params.h"
#include "capture/capture_sizes.h"
#include "capture/frame_slot.h"
#include "capture/texture_pool.h"
#include "common/channel.h"
#include "common/error.h"
#include "common/guarded.h"
#include "os/gpu/gpu.h"
#include "os/screencast/pipewire_stream.h"

namespace pv::capture {

// The frame handler's state, always used under `mutex` (the pointer fields are also read by the encoder).
struct PortalCaptureState {
  std::mutex mutex;
  std::optional<OneShotSender<uint64_t>> first_frame_sender;  // taken by the first kept frame
  std::shared_ptr<os::gpu::Device> device;
  std::shared_ptr<FrameSlot<os::gpu::Texture2D>> frame_slot;
  std::shared_ptr<FirstFailure> failure;
  std::optional<desktop::AreaTarget> area;  // an area take crops the monitor's stream
  uint32_t logical_width = 0;               // the source's width in points, as the portal tells it (0: unknown)
  // Made at the first picture, whose size (cropped for an area) the recording keeps.
  std::shared_ptr<GpuTexturePool> pool;
  std::optional<CropBox> crop_box;
  PixelSize capture;
  uint64_t kept_frames = 0;
  uint64_t dropped_frames = 0;  // pool exhausted
  // The latest pointer the stream sent as metadata, in desktop pixels.
  std::atomic<bool> pointer_known{false};
  std::atomic<int32_t> pointer_x{0};
  std::atomic<int32_t> pointer_y{0};
  int32_t origin_x = 0;  // the source's place on the desktop
  int32_t origin_y = 0;
};

// One picture of the stream, with the state locked: the first one fixes the recording's size.
Status portal_frame_handler(PortalCaptureState& state, const os::screencast::StreamFrame& frame);

Result<CaptureOutcome> portal_capture_session(VideoCaptureParams params);

}  // namespace pv::capture
