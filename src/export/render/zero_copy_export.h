#pragma once
// The export's render loop: decodes the screen recording (and the camera recording), composes every output
// frame with the GPU renderer (or the CPU one, see gpu_export_backend.h), encodes the frames into a silent H.264 MP4
// and then muxes the audio into the composited file. Called once per export by the export render task, on the export's
// blocking thread.
//
// Threads: run_zero_copy_export blocks its caller until the export is done. It composes on the calling thread
// (the GPU context lives there; the CPU renderer's band helpers draw parts of each frame) while a thread of
// its own decodes and another encodes; all are joined before it returns. The cancel flag in the params is the only
// state it shares (read before setup, once per frame on the decoding and encoding threads, and after finalizing).
// Progress events are sent from the encoding thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "export/rules/render_style.h"
#include "export/cancel_flag.h"
#include "export/rules/encoder_preset.h"
#include "export/render/export_progress.h"
#include "export/rules/rgba_image.h"
#include "records/export_request.h"
#include "records/export_style.h"
#include "records/project.h"
#include "records/recording.h"

namespace pv::export_render {

// The export's settings, built by the export command from the request (ranges already clamped there).
struct ExportRenderParams {
  std::optional<double> trim_start, trim_end;  // seconds; clamped to the recording by the loop
  std::vector<records::ExportStudioRemovedSegment> removed_segments;
  std::vector<records::ExportStudioSpeedSegment> speed_segments;
  std::vector<records::SubtitleCue> subtitle_cues;  // valid_subtitle_cues of the request, sorted by start
  records::SubtitleStyle subtitle_style;
  bool serif = false;                                         // the subtitle font family is serif
  std::optional<export_rules::RgbaImage> background_image;    // the decoded wallpaper of an image background
  std::optional<std::filesystem::path> camera_video;          // absent without a camera overlay
  std::optional<export_rules::EncoderPreset> encoder_preset;  // only average_bitrate_mbps is read
  pv::SharedCancelFlag cancel_flag;                           // never null in a real export
  double cursor_scale = 1.5;                                  // 0.5..4
  double audio_volume = 1.0;                                  // 0..10
  double camera_start = 0;  // seconds of screen media time at which the camera recording began
  export_rules::RenderStyle style;
  bool motion_blur = false;
  float motion_blur_strength = 0;
  uint32_t output_width = 0, output_height = 0;
  uint32_t frame_rate = 60;  // 1..120
  float cursor_smoothing = 0.65f;
  uint32_t video_width = 1, video_height = 1;  // the recording's screen size, each 0 taken as 1
  bool render_cursor = true;
  bool cursor_hide_when_idle = true;
  bool click_effect = true;
  bool click_sound = false;
  bool show_shortcuts = true;
};

// Renders one export into composited_path (the composited video with its audio). input_video is the request's
// recording (its audio is the export's audio; a raw_video.mp4 beside it is decoded in its place when present).
// camera_path is the request's zoom path (any order); cursor_sync_offset_ms > 0 shows the pointer of a later
// instant. Fails with "EXPORT_CANCELLED" after a cancel, else with the failing step's text over its cause.
Status run_zero_copy_export(const std::filesystem::path& input_video, const records::RecordingMetadata& metadata,
                            const std::filesystem::path& composited_path, const ExportRenderParams& params,
                            const std::vector<records::CameraPathSample>& camera_path, int32_t cursor_sync_offset_ms,
                            const ExportProgressEmitter& progress);

}  // namespace pv::export_render
