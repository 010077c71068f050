#pragma once
// What a video capture back end receives for one recording, with the recording's shared state that it hands
// to its encoder ticker and audio capture. Built by the session start; moved into the video capture thread,
// which owns it until the back end returns (releasing the frame-event and first-frame senders then ends those
// channels for this thread).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "audio_capture/audio_source.h"
#include "common/guarded.h"
#include "common/recording_shared.h"
#include "desktop/capture_target.h"
#include "records/recording.h"
#include "media_io/h264_file_writer.h"

namespace pv::capture {

// The shared records the capture hands upwards, named in its namespace.
using records::CursorType;
using records::FrameEvent;

// Tries to hand a frame sample to the events writer without waiting; a full or closed channel drops it.
using FrameEventSender = std::function<bool(FrameEvent)>;
// Sends the Unix time (ns) of the first encoded frame once; a failed send is ignored.
using FirstFrameSender = std::function<void(uint64_t)>;

// A recording's settings, fixed at its start: made once from the start request and its resolved target
// (recorder/capture_geometry.h), kept by the session, handed whole to the video capture and read by the stop
// for the recording's metadata.
struct RecordingSettings {
  std::filesystem::path output_dir;  // the video and audio files are created here
  desktop::CaptureTarget target;
  uint32_t frame_rate = 30;    // at least 1: the recording's start refuses 0
  uint32_t capture_width = 0;  // the requested output size
  uint32_t capture_height = 0;
  double scale_factor = 1.0;  // of the target's display
  uint32_t display_id = 0;    // the display the target lies on
  bool show_cursor = false;
  bool hide_desktop_icons = false;
  bool mic_enabled = false;
  bool audio_enabled = false;
  audio_capture::ChosenSources audio_sources;  // the devices each takes; the defaults when empty
};

// The recording's settings and the two channel ends of the capture thread.
struct CaptureConfig : RecordingSettings {
  std::optional<FrameEventSender> frame_event_sender;
  // What the primary back end puts in front of its video file's sink: empty in the program; tests give a
  // sink whose writes start failing.
  media_io::SampleSinkWrapper wrap_video_sink;
};

struct VideoCaptureParams {
  // Blocks until the stop message arrives or its sending end is gone.
  std::function<void()> wait_for_stop;
  FirstFrameSender first_frame_sender;
  CaptureConfig config;
  // The stop flag, the frame counter, the first frame's times and the pause clock (the back ends read only
  // its paused flag).
  std::shared_ptr<RecordingShared> shared = std::make_shared<RecordingShared>();
  // The first failure of the session's threads; the back end returns it once the files are finished.
  std::shared_ptr<FirstFailure> failure = std::make_shared<FirstFailure>();
};

}  // namespace pv::capture
