#pragma once
// The GPU side of the export compositor. One renderer per export, on the thread that composes (its GL context is
// current there). Calling order: create; set_video_size once the source size is known; then per output frame
// zoom_motion_blur, cursor_motion_blur and render_composited_frame. Everything that lives for the export
// (overlay textures, uniform buffer, program, blur resources) is made once; a frame allocates nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "export/compositor/background_blur.h"
#include "export/compositor/compositor_shader.h"
#include "export/compositor/draw_boxes.h"
#include "export/compositor/frame_clock.h"
#include "export/compositor/frame_state.h"
#include "export/rules/render_style.h"
#include "export/compositor/uniforms.h"
#include "os/gpu/gl_device.h"
#include "export/overlays/shortcut_texture.h"
#include "export/overlays/subtitle_texture.h"

namespace pv::export_compositor {

struct GpuRendererConfig {
  uint32_t output_width = 0, output_height = 0;
  RgbaImage cursor_atlas;                     // three cells side by side: arrow, hand, text beam
  std::optional<RgbaImage> background_image;  // the wallpaper of an image background
  bool serif = false;                         // the subtitle style's family picks the subtitle font
};

class GpuRenderer : public FrameClock {
public:
  // Opens the GPU ("Failed to find suitable GPU adapter" without one), logs "Using GPU Adapter: {}" and loads the
  // subtitle font (none found: subtitles are not drawn).
  static Result<std::unique_ptr<GpuRenderer>> create(GpuRendererConfig config);

  os::gpu::GlDevice& device() { return *device_; }
  // Sizes, motion blur and the animation clock: FrameClock's.

  // Draws one frame into the target (an output-sized render target). The source is the current video frame,
  // the camera (optional) the current camera frame; a failure is a GPU object that could not be made.
  Status render_composited_frame(const os::gpu::GlTexture& source, os::gpu::GlTexture& target, const ZoomState& zoom,
                                 const CursorDraw& cursor, const OverlayState& overlay,
                                 const std::optional<SubtitleFrame>& subtitle, const export_rules::RenderStyle& style,
                                 const os::gpu::GlTexture* camera, float camera_aspect);

  // The overlay textures from plain RGBA images (512x96 and the output size, straight alpha); kept until
  // replaced. The frames' labels and subtitles arrive here through the text overlays' painters.
  Status update_shortcut_texture(const export_rules::RgbaImage& label);
  Status update_subtitle_texture(const export_rules::RgbaImage& layer);
  // Whether a subtitle frame is drawn at all (a subtitle font was found).
  bool subtitles_drawn() const { return subtitle_overlay_ && subtitle_overlay_->has_font(); }

  // The next frame's video source holds the same pixels as the frame before's (nothing was uploaded since):
  // that frame's background blur is used again. Applies to the next frame only.
  void source_unchanged() { source_unchanged_ = true; }
  // Draws every frame in one full-canvas pass, as a reference for the parts a frame is normally drawn in.
  void set_single_pass(bool single) { single_pass_ = single; }

  // The uniform block the last frame was drawn with.
  const Uniforms& last_uniforms() const { return last_uniforms_; }

private:
  GpuRenderer() = default;
  Status refresh_shortcut(const OverlayState& overlay);
  Result<const os::gpu::GlProgram*> program_for(const ShaderFeatures& features);
  Status refresh_subtitle(const std::optional<SubtitleFrame>& subtitle);
  Result<const os::gpu::GlTexture*> blurred_background(const os::gpu::GlTexture& source,
                                                       const export_rules::RenderStyle& style);
  Status draw_in_parts(os::gpu::GlTexture& target, const ShaderFeatures& features,
                       std::span<const os::gpu::SampledTexture> bindings, bool subtitle_shown);

  // The still background and shadow a target holds from the last frame drawn into it.
  struct Plate {
    uint64_t target = 0;  // the target's serial
    StillBackgroundKey key;
  };
  // The blur a texture holds: of which source, at which size and strength, and which texels it left undrawn.
  struct BlurKey {
    uint64_t source = 0;
    uint32_t width = 0, height = 0, divisor = 0;
    float amount = 0;
    os::gpu::PixelBox unread;
    bool operator==(const BlurKey&) const = default;
  };

  std::unique_ptr<os::gpu::GlDevice> device_;  // first member: destroyed last
  std::unique_ptr<os::gpu::GlTexture> cursor_, background_, default_camera_, shortcut_, subtitle_;
  std::unique_ptr<os::gpu::GlBuffer> uniform_buffer_;
  // One program build per set of drawn layers, made on the first frame that needs it.
  std::map<uint32_t, std::unique_ptr<os::gpu::GlProgram>> programs_;
  std::optional<BlurResources> blur_;
  export_overlays::ShortcutOverlay shortcut_overlay_;
  std::optional<export_overlays::SubtitleOverlay> subtitle_overlay_;
  Uniforms last_uniforms_{};
  bool single_pass_ = false;
  std::optional<Plate> plate_;
  PixelBox subtitle_box_;        // the visible part of the subtitle layer
  PixelBox drawn_subtitle_box_;  // where the last frame drew the subtitle (restored when it goes)
  bool source_unchanged_ = false;
  std::optional<BlurKey> blur_key_;
  const os::gpu::GlTexture* blur_result_ = nullptr;
};

}  // namespace pv::export_compositor
