#pragma once
// The fallback capture back end: it duplicates the monitor the target lies on, copies every new desktop image
// (the target's crop of it, for a window or an area) into one of the process's pooled textures and publishes
// it in the latest-frame slot; the encoder thread both back ends share (texture_encoder.h) writes the latest
// one per tick into raw_video.mp4, each frame stamped with its tick's time. It runs the audio capture and,
// when the recording stops, muxes the audio into raw.mp4.
//
// Threads: dxgi_capture_session runs on the video capture thread and blocks until the stop message; it starts
// a capture thread and an encoder thread and joins both before it returns.

#include <chrono>
#include <cstdint>

#include "capture/capture_outcome.h"
#include "capture/capture_params.h"
#include "capture/capture_sizes.h"
#include "common/error.h"

namespace pv::capture {

// How long one "acquire next frame" waits for the desktop to change.
inline constexpr std::chrono::milliseconds kAcquireTimeout{100};

// The crop of a window target: the window's stored bounds (the rectangle the rest of the recording uses for
// it) relative to the monitor's origin, placed inside the capture.
Result<CropBox> dxgi_window_crop(const desktop::WindowTarget& window, int32_t monitor_x, int32_t monitor_y,
                                 PixelSize capture);

Result<CaptureOutcome> dxgi_capture_session(VideoCaptureParams params);

}  // namespace pv::capture
