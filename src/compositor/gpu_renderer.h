#pragma once
// The GPU side of the export compositor. One renderer per export, on the thread that composes (its GL context is
// current there). Calling order: create; set_video_size once the source size is known; then per output frame
// zoom_motion_blur, cursor_motion_blur and render_composited_frame. Everything that lives for the export
// (overlay textures, uniform buffer, program, blur resources) is made once; a frame allocates nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "compositor/background_blur.h"
#include "compositor/frame_state.h"
#include "compositor/motion.h"
#include "compositor/render_style.h"
#include "compositor/uniforms.h"
#include "os/gpu/gl_device.h"

namespace pv::compositor {

inline constexpr uint32_t shortcut_texture_width = 512;
inline constexpr uint32_t shortcut_texture_height = 96;

// Painters of the text overlays (the text-overlays library plugs in here). An absent shortcut painter draws a
// plain label box; an absent subtitle painter means no subtitle font, so subtitles are not drawn.
struct TextPainters {
  // The label drawn into a 512x96 image.
  std::function<RgbaImage(std::string_view label)> shortcut_label;
  // The subtitle layer at the output size.
  std::function<RgbaImage(const SubtitleFrame& frame, uint32_t width, uint32_t height)> subtitle;
};

struct GpuRendererConfig {
  uint32_t output_width = 0, output_height = 0;
  RgbaImage cursor_atlas;                     // three cells side by side: arrow, hand, text beam
  std::optional<RgbaImage> background_image;  // the wallpaper of an image background
  bool serif = false;                         // the subtitle style's family (read by the subtitle painter)
  TextPainters painters;
};

class GpuRenderer {
public:
  // Opens the GPU ("Failed to find suitable GPU adapter" without one) and logs "Using GPU Adapter: {}".
  static Result<std::unique_ptr<GpuRenderer>> create(GpuRendererConfig config);

  os::gpu::GlDevice& device() { return *device_; }
  uint32_t output_width() const { return output_width_; }
  uint32_t output_height() const { return output_height_; }
  uint32_t video_width() const { return video_width_; }
  uint32_t video_height() const { return video_height_; }
  uint64_t frame_counter() const { return frame_counter_; }
  const MotionState& motion() const { return motion_; }

  // A zero side counts as 1.
  void set_video_size(uint32_t width, uint32_t height);
  // Starts the animation clock at a later frame (the one-frame tool draws frame n of an export).
  void set_frame_counter(uint64_t frames) { frame_counter_ = frames; }
  void zoom_motion_blur(const ZoomState& current, const ZoomState& previous, bool enabled);
  void cursor_motion_blur(float current_x, float current_y, float previous_x, float previous_y, float fps,
                          float strength);

  // Draws one frame into the target (an output-sized render target). The source is the current video frame,
  // the camera (optional) the current camera frame; a failure is a GPU object that could not be made.
  Status render_composited_frame(const os::gpu::GlTexture& source, os::gpu::GlTexture& target, const ZoomState& zoom,
                                 const CursorState& cursor, const OverlayState& overlay,
                                 const SubtitleFrame* subtitle, const RenderStyle& style,
                                 const os::gpu::GlTexture* camera, float camera_aspect);

  // The overlay textures from plain RGBA images (512x96 and the output size); kept until replaced.
  Status update_shortcut_texture(const RgbaImage& label);
  Status update_subtitle_texture(const RgbaImage& layer);
  // Whether a subtitle frame is drawn at all (a subtitle painter, that is a font, is present).
  bool subtitles_drawn() const { return static_cast<bool>(painters_.subtitle); }

  // The uniform block the last frame was drawn with.
  const Uniforms& last_uniforms() const { return last_uniforms_; }

private:
  GpuRenderer() = default;
  Status refresh_shortcut(const OverlayState& overlay);
  Status refresh_subtitle(const SubtitleFrame* subtitle);

  std::unique_ptr<os::gpu::GlDevice> device_;  // first member: destroyed last
  std::unique_ptr<os::gpu::GlTexture> cursor_, background_, default_camera_, shortcut_, subtitle_;
  std::unique_ptr<os::gpu::GlBuffer> uniform_buffer_;
  std::unique_ptr<os::gpu::GlProgram> program_;
  std::optional<BlurResources> blur_;
  TextPainters painters_;
  std::optional<std::string> last_label_;
  std::optional<SubtitleFrame> last_subtitle_;
  uint32_t output_width_ = 0, output_height_ = 0;
  uint32_t video_width_ = 0, video_height_ = 0;
  MotionState motion_;
  uint64_t frame_counter_ = 0;
  Uniforms last_uniforms_{};
};

// A plain label box for when no label painter is plugged in: a dark translucent rounded box filling the image.
RgbaImage plain_shortcut_box();

}  // namespace pv::compositor
