#pragma once
// The primary capture back end: a capture item for a monitor or a window, whose frames arrive on the capture
// layer's thread and are copied (cropped for an area) into pooled textures; an encoder thread writes the
// latest one at the recording's frame rate into raw_video.mp4 with the H.264 sink writer. It also runs the
// audio capture, and when the recording stops it finishes the video and muxes the audio into raw.mp4.
//
// Threads: wgc_capture_session runs on the video capture thread and blocks until the stop message; the frame
// handler runs on the capture layer's thread under the state's mutex; the encoder thread is its own.
// A recorded window that changes size keeps recording at the size it had at the start: the overlapping part
// is copied and the rest is black, so the video never stops while the audio goes on.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "capture/capture_outcome.h"
#include "capture/capture_params.h"
#include "capture/capture_sizes.h"
#include "capture/change_history.h"
#include "capture/frame_slot.h"
#include "capture/texture_encoder.h"
#include "capture/texture_pool.h"
#include "common/channel.h"
#include "common/error.h"
#include "common/guarded.h"
#include "os/capture/capture.h"
#include "os/gpu/gpu.h"

namespace pv::capture {

// The frame handler's state, always used under `mutex`.
struct WgcCaptureState {
  std::mutex mutex;
  std::optional<OneShotSender<uint64_t>> first_frame_sender;  // taken by the first kept frame
  std::shared_ptr<GpuTexturePool> pool;                       // the process's one pool
  std::chrono::nanoseconds min_frame_interval;                // 0.9 / frame rate: the layer delivers no more often
  std::shared_ptr<os::gpu::Device> device;
  std::shared_ptr<TextureSlot> frame_slot;
  std::shared_ptr<std::atomic<bool>> first_frame_flag;
  std::optional<CropBox> crop_box;
  PixelSize current_size;       // the content size last seen (logged when it changes)
  uint64_t dropped_frames = 0;  // pool exhausted
  uint64_t kept_frames = 0;     // copied and published
  // What changed in each published generation, for the encoder; generations published so far (the slot's).
  std::shared_ptr<ChangeHistory> history = std::make_shared<ChangeHistory>();
  uint64_t published = 0;
  // The changes since the last publish: a dropped frame's wait here for the next frame that is kept.
  std::optional<PixelRegion> unpublished = PixelRegion{};
  // Where each pooled texture this recording wrote is behind the latest image, so a texture taken again gets
  // only those parts copied (a texture not listed gets all of it: the pool's textures outlive a recording).
  struct TextureDebt {
    std::weak_ptr<const os::gpu::Texture2D> texture;
    std::optional<PixelRegion> behind;
  };
  std::array<TextureDebt, kMaxPooledTextures> debts;
  std::optional<PixelSize> frame_size;  // of the frame handled last
};

// 0.9 / frame rate seconds (the rate is at least 1): the capture layer delivers no more than about 1.1 x the
// rate. It holds a change back until then rather than the handler dropping it, which would lose the last image
// of a burst of changes until the screen changed again.
std::chrono::nanoseconds wgc_min_frame_interval(uint32_t frame_rate);

// Copies the frame (from x, y of it) into the texture; what the frame does not cover is black.
void copy_frame_into(const os::capture::FrameView& frame, uint32_t x, uint32_t y, os::gpu::Texture2D& target);

// Copies the parts (texture coordinates) of the frame (from x, y of it) into the texture; what the frame does not
// cover stays as it is.
void copy_frame_parts_into(const os::capture::FrameView& frame, uint32_t x, uint32_t y, const PixelRegion& parts,
                           os::gpu::Texture2D& target);

// One arrived frame, with the state locked.
Status wgc_frame_handler(WgcCaptureState& state, const os::capture::FrameView& frame);

Result<CaptureOutcome> wgc_capture_session(VideoCaptureParams params);

}  // namespace pv::capture
