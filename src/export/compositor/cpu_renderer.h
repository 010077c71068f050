#pragma once
// The export compositor on the CPU, for machines whose GL is a software rasterizer (there the GL path pays for
// a textured pass, an upload and a read-back per frame). It draws what the GL program draws, from the same
// uniforms, with pixman's SIMD paths: bilinear scaling through masks, solid fills, gradients and OVER of the
// cursor, ring, label and subtitle images. What lives for a style (the rounded rectangle, its shadow, the
// camera bubble, the still background plate) is made once; a frame redraws the video rectangle and its small
// layers only, and a still plate is kept in each output frame it was drawn into. The blurred recording is
// worked out only where the frame shows it (around the video). The frame is drawn in horizontal bands by a
// small team of threads.
//
// Threads: one renderer per export, used from one thread (the composing thread); its helpers only draw bands.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "export/compositor/band_workers.h"
#include "export/compositor/box_blur.h"
#include "export/compositor/cpu_layers.h"
#include "export/compositor/cpu_shapes.h"
#include "export/compositor/draw_boxes.h"
#include "export/compositor/frame_clock.h"
#include "export/compositor/frame_state.h"
#include "export/compositor/gpu_renderer.h"
#include "export/rules/render_style.h"
#include "export/compositor/uniforms.h"
#include "os/gpu/gpu.h"
#include "export/overlays/shortcut_texture.h"
#include "export/overlays/subtitle_texture.h"

namespace pv::export_compositor {

class CpuRenderer : public FrameClock {
public:
  // threads: how many threads draw a frame's bands (the caller included). Loads the subtitle font (none found:
  // subtitles are not drawn).
  static Result<std::unique_ptr<CpuRenderer>> create(GpuRendererConfig config, unsigned threads);

  // Sizes, motion blur and the animation clock: FrameClock's.
  const Uniforms& last_uniforms() const { return last_uniforms_; }
  // As the GL renderer's (gpu_renderer.h).
  void source_unchanged() { source_unchanged_ = true; }
  bool subtitles_drawn() const { return subtitle_overlay_ && subtitle_overlay_->has_font(); }
  // Blurs the whole recording on every frame, as a reference for the blur of what the frame shows of it.
  void set_whole_blur(bool whole) { whole_blur_ = whole; }

  // Draws one frame into the target (BGRA, the output size) from the source frame (BGRA, the decoded size)
  // and the camera frame (optional).
  Status render_composited_frame(const os::gpu::Texture2D& source, os::gpu::Texture2D& target, const ZoomState& zoom,
                                 const CursorDraw& cursor, const OverlayState& overlay,
                                 const std::optional<SubtitleFrame>& subtitle, const export_rules::RenderStyle& style,
                                 const os::gpu::Texture2D* camera, float camera_aspect);

private:
  explicit CpuRenderer(unsigned threads) : workers_(threads) {}
  void refresh_overlays(const OverlayState& overlay, const std::optional<SubtitleFrame>& subtitle);
  void refresh_shape(const Uniforms& u);
  void refresh_plate(const Uniforms& u, const ShaderFeatures& features);
  // The blurred recording outside what the video covers (`solid`, canvas pixels).
  void refresh_blur(const os::gpu::Texture2D& source, const Uniforms& u, const PixelBox& solid);
  void add_background(const Uniforms& u, const ShaderFeatures& features, const cpu::ImageView& target,
                      const PixelBox& part);
  void add_video(const Uniforms& u, const ShaderFeatures& features, const cpu::ImageView& source,
                 const cpu::ImageView& target, const PixelBox& shown, const PixelBox& solid);
  void add_cursor(const Uniforms& u, const cpu::ImageView& target);
  void add_label(const Uniforms& u, const cpu::ImageView& target);
  void draw(const std::vector<cpu::Layer>& layers);

  // The still plate and subtitle an output frame holds from the last frame drawn into it.
  struct Slot {
    const os::gpu::Texture2D* target = nullptr;
    bool plate = false;
    StillBackgroundKey key{};
    PixelBox subtitle;
  };
  Slot& slot_for(const os::gpu::Texture2D& target);

  cpu::BandWorkers workers_;
  bool source_unchanged_ = false;
  bool whole_blur_ = false;
  Uniforms last_uniforms_{};

  std::vector<uint8_t> atlas_;  // premultiplied BGRA
  uint32_t atlas_width_ = 0, atlas_height_ = 0;
  RgbaImage wallpaper_;  // RGBA; 1x1 black without a background image
  export_overlays::ShortcutOverlay shortcut_overlay_;
  std::optional<export_overlays::SubtitleOverlay> subtitle_overlay_;
  std::vector<uint8_t> label_straight_, label_;  // RGBA as painted; premultiplied BGRA times the opacity
  float label_opacity_ = -1;
  std::vector<uint8_t> subtitle_;  // premultiplied BGRA, output-sized
  PixelBox subtitle_box_;

  std::optional<StillBackgroundKey> shape_key_;
  cpu::VideoShape shape_;
  std::optional<std::vector<float>> camera_key_;
  cpu::CoverageImage camera_coverage_, ring_;
  std::optional<StillBackgroundKey> plate_key_;
  std::vector<uint8_t> plate_;  // BGRA, output-sized
  cpu::BoxBlur blur_;
  struct BlurKey {
    const void* source = nullptr;
    uint32_t width = 0, height = 0, divisor = 0;
    float amount = 0, dim = 0;
    PixelBox unread;  // the texels left out
    bool operator==(const BlurKey&) const = default;
  };
  std::optional<BlurKey> blur_key_;
  std::vector<uint8_t> zoom_scratch_, zoom_tap_, zoom_sums_, cursor_scratch_;
  std::vector<Slot> slots_;
  std::vector<cpu::Layer> layers_;
};

}  // namespace pv::export_compositor
