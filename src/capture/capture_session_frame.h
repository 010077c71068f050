#pragma once
// The session frame both capture back ends run in (run_backend_session), and the pieces it hands their
// threads: the ticker's inputs and the pointer sampler.

#include <filesystem>
#include <memory>
#include <optional>

#include "capture/capture_outcome.h"
#include "capture/capture_params.h"
#include "capture/encoder_ticker.h"
#include "common/guarded.h"
#include "common/recording_files.h"

namespace pv::capture {

inline constexpr const char* raw_video_name = recording_files::capture_video;

// The encoder thread's pointer sampler on its own X connection; when that cannot be opened, one that knows
// nothing (its frames get no pointer samples).
std::unique_ptr<PointerSampler> pointer_sampler_or_blind();
// A sampler that never knows where the pointer is.
std::unique_ptr<PointerSampler> blind_pointer_sampler();

// What both encoder threads hand their ticker.
struct BackendTickerInputs {
  uint32_t frame_rate = 30;
  OverdueTicks overdue = OverdueTicks::fill;  // skip: the writer stamps each frame with its index's time
  std::shared_ptr<RecordingShared> shared;
  FirstFrameSender first_frame_sender;
  std::optional<FrameEventSender> frame_event_sender;
  // The writer's side of the step-down (overload_watch.h); empty for a writer that cannot step down.
  std::function<size_t()> queued_frames;
  std::function<void()> use_faster_preset;
  // Opens the pointer sampler on the encoder thread; empty: the X11 one (blind where X cannot be reached).
  std::function<std::unique_ptr<PointerSampler>()> open_sampler;
};

// The ticker's inputs from the params; their first-frame and frame-event senders move out of them.
BackendTickerInputs take_ticker_inputs(VideoCaptureParams& params);

// Runs the encoder ticker on the calling thread with the real clock and a pointer sampler of its own; the
// first-frame sender is used up.
TickerReport run_backend_ticker(BackendTickerInputs& in, const char* first_frame_line,
                                const LatestFrameWriter& write_latest);

// Whether the file's attributes can be read (the finished video exists).
bool file_attributes_readable(const std::filesystem::path& path);

// What one back end brings to the session frame both share: its params (the config, the shared state, the
// wait for the stop and the failure), and what delivers and encodes its frames. Every thread of the session
// keeps its failure in the params' `failure`; the first one is the session's result, after the files were
// finished as far as they could be.
struct BackendSession {
  VideoCaptureParams* params = nullptr;
  std::filesystem::path video_path;  // raw_video.mp4
  // Starts what delivers frames (the capture layer's session or a capture thread).
  std::function<Status()> start_capture;
  // Once the stop flag is set: ends the frame delivery and waits until no frame arrives any more.
  std::function<void()> stop_capture;
  // The encoder thread's body: writes the video file until the stop flag is set.
  std::function<Status()> encode;
  std::string missing_video_text;  // followed by the video's path
  std::string log_prefix;          // before "Recording completed: ..."
};

// The session frame: starts the frame delivery, the audio capture and the encoder thread, waits for the stop,
// stops and joins them in that order, and muxes the audio into raw.mp4.
Result<CaptureOutcome> run_backend_session(BackendSession& session);

}  // namespace pv::capture
