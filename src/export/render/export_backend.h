#pragma once
// The seam between the render loop and what it drives: the video decoders (frame sources), the compositor
// (frame composer) and the encoder (frame sink), plus the audio step. The program plugs in the real decoder,
// GPU renderer and H.264 writer (gpu_export_backend.h); the loop's tests plug in synthetic frames.
//
// Threads: the loop's own thread makes the backend's parts and composes; the sources are then read on its
// decoding thread and the sink written on its encoding thread (one thread at a time each).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/error.h"
#include "export/compositor/frame_state.h"
#include "export/compositor/gpu_renderer.h"
#include "export/rules/render_style.h"
#include "export/tools/export_audio.h"
#include "export/cancel_flag.h"
#include "os/gpu/gpu.h"

namespace pv::export_render {

// One decoded frame: BGRA pixels and its time stamp in 100-ns units.
struct SourceFrame {
  os::gpu::TexturePtr texture;
  int64_t timestamp = 0;
};

class FrameSource {
public:
  virtual ~FrameSource() = default;
  virtual uint32_t width() const = 0;
  virtual uint32_t height() const = 0;
  // The next frame in presentation order; nothing at the end of the stream.
  virtual Result<std::optional<SourceFrame>> read_frame() = 0;
};

// Everything the compositor is told about one output frame besides the source pixels.
struct FrameDraw {
  export_compositor::ZoomState zoom, zoom_previous;
  bool zoom_motion_blur = false;
  export_compositor::CursorDraw cursor;
  float cursor_previous_x = 0.5f, cursor_previous_y = 0.5f;
  float recording_fps = 60;
  float cursor_blur_strength = 0;  // 0: no cursor blur this frame
  export_compositor::OverlayState overlay;
  std::optional<export_compositor::SubtitleFrame> subtitle;
  bool camera_shown = false;  // the camera surface holds an uploaded frame
  float camera_aspect = 1;
  bool operator==(const FrameDraw&) const = default;
};

class FrameComposer {
public:
  virtual ~FrameComposer() = default;
  // The input surfaces at the decoders' sizes. The camera's may fail (the camera is then not drawn).
  virtual Status prepare_screen_surface(uint32_t width, uint32_t height) = 0;
  virtual bool prepare_camera_surface(uint32_t width, uint32_t height) = 0;
  virtual std::optional<std::pair<uint32_t, uint32_t>> camera_surface_size() const = 0;
  // The output-sized render target and the frames it is read back into.
  virtual Status prepare_output_surface() = 0;
  // Copies a decoded frame into its input surface.
  virtual Status upload_screen(const SourceFrame& frame) = 0;
  virtual Status upload_camera(const SourceFrame& frame) = 0;
  // Submits the drawing of one output frame.
  virtual Status render(const FrameDraw& draw, const export_rules::RenderStyle& style) = 0;
  // Waits for the drawing and hands over the composed BGRA frame (output size).
  virtual Result<os::gpu::TexturePtr> finish_frame() = 0;
};

class FrameSink {
public:
  virtual ~FrameSink() = default;
  // One composed frame at time and duration in 100-ns units; write_time receives the encoder's own time.
  // repeat: the same picture as the frame written before (the encoder need not convert it again).
  virtual Status write(const os::gpu::TexturePtr& frame, int64_t time, int64_t duration, bool repeat,
                       std::chrono::nanoseconds* write_time) = 0;
  // Completes the file.
  virtual Status finalize() = 0;
};

class ExportBackend {
public:
  virtual ~ExportBackend() = default;
  // The compositor for the export, told the recording's video size.
  virtual Result<std::unique_ptr<FrameComposer>> create_composer(export_compositor::GpuRendererConfig config,
                                                                 uint32_t video_width, uint32_t video_height) = 0;
  // The device the decoders and the encoder share.
  virtual Status open_media_device() = 0;
  virtual Result<std::unique_ptr<FrameSource>> open_video(const std::filesystem::path& path) = 0;
  virtual Result<std::unique_ptr<FrameSink>> create_sink(const std::filesystem::path& path, uint32_t width,
                                                         uint32_t height, uint32_t frame_rate, uint32_t bitrate) = 0;
  virtual Status finish_audio(const export_tools::ExportAudioJob& job, const pv::ExportCancelFlag& cancel) = 0;
};

}  // namespace pv::export_render
