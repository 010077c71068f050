// Wall and CPU milliseconds per 1080p frame of upload + compose + read-back for three looks (solid background,
// 9-tap zoom motion blur with a cursor trail, full-resolution background blur), and in the same run of the floor
// a GL path cannot go below: upload + one textured pass + read-back. CPU time is the whole process's (on
// llvmpipe the GPU's work is CPU work on its threads). The same looks are then composed by the CPU back end
// (cpu_renderer.h) on one thread and on the usable cores, straight from and into CPU frames.
//
//   bench_compose [frames]      run it under `taskset -c 0,1` for the two-core figure
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "export/compositor/cpu_renderer.h"
#include "export/compositor/frame_surfaces.h"
#include "export/compositor/gpu_renderer.h"
#include "export/rules/cursor_atlas.h"
#include "os/media/cores.h"

using namespace pv;
using namespace pv::export_compositor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t width = 1920, height = 1080;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Screen-like BGRA frames: bands that move a little from frame to frame, so no upload is skipped.
std::vector<std::vector<uint8_t>> make_frames(int count) {
  std::vector<std::vector<uint8_t>> frames(count, std::vector<uint8_t>(size_t{width} * height * 4));
  for (int f = 0; f < count; ++f)
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = &frames[f][(size_t{y} * width + x) * 4];
        p[0] = static_cast<uint8_t>((x + f * 7) & 0xFF);
        p[1] = static_cast<uint8_t>((y * 3) & 0xFF);
        p[2] = static_cast<uint8_t>(((x ^ y) + f) & 0xFF);
        p[3] = 255;
      }
  return frames;
}

struct Figures {
  double wall_ms, cpu_ms;
};

template <class Frame>
Figures measure(int frames, Frame&& frame) {
  frame(0);  // warm-up: first use builds programs and blur textures
  double cpu0 = cpu_seconds();
  auto t0 = Clock::now();
  for (int i = 1; i <= frames; ++i) frame(i);
  double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return {wall / frames, (cpu_seconds() - cpu0) * 1000 / frames};
}

void check(const Status& status) {
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().to_string().c_str());
    std::exit(1);
  }
}

constexpr const char* floor_vertex = R"(#version 310 es
out highp vec2 v_uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 || gl_VertexID == 3 ? 1.0 : -1.0, gl_VertexID < 2 ? 1.0 : -1.0);
  v_uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
})";
constexpr const char* floor_fragment = R"(#version 310 es
precision highp float;
layout(std140, binding = 0) uniform U { float unused; } u;
layout(binding = 1) uniform highp sampler2D t_video;
in highp vec2 v_uv;
layout(location = 0) out vec4 colour;
void main() { colour = vec4(textureLod(t_video, v_uv, 0.0).rgb, 1.0); })";

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::stoi(argv[1]) : 60;
  auto sources = make_frames(8);
  GpuRendererConfig config;
  config.output_width = width;
  config.output_height = height;
  config.cursor_atlas = pv::export_rules::cursor_atlas();
  auto created = GpuRenderer::create(std::move(config));
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().to_string().c_str());
    return 1;
  }
  GpuRenderer& renderer = **created;
  renderer.set_video_size(width, height);
  auto input = DxInputSurface::create(renderer, width, height);
  auto output = DxOutputSurface::create(renderer, width, height);
  if (!input || !output) return 1;
  std::printf("adapter: %s\n", renderer.device().adapter_text().c_str());

  pv::export_rules::RenderStyle solid;
  solid.padding = 0.075f;
  solid.corner_radius = 18;
  solid.shadow = 0.55f;
  solid.background_r = 0.1f, solid.background_g = 0.12f, solid.background_b = 0.2f;
  CursorDraw cursor{0.4f, 0.45f, true, 1, 1.5f, 0};
  OverlayState overlay;
  overlay.click_kind = ClickKind::left;
  overlay.click_x = 0.4f, overlay.click_y = 0.45f, overlay.click_progress = 0.3f;

  auto compose = [&](const pv::export_rules::RenderStyle& style, bool motion, bool overlays = true) {
    return [&, style, motion, overlays](int i) {
      check(input->update(sources[i % sources.size()], size_t{width} * 4));
      ZoomState zoom{motion ? 2.0f + 0.01f * (i % 2) : 1.0f, 0.45f, 0.5f};
      ZoomState previous{motion ? 2.0f + 0.01f * ((i + 1) % 2) : 1.0f, 0.45f, 0.5f};
      renderer.zoom_motion_blur(zoom, previous, motion);
      renderer.cursor_motion_blur(cursor.x, cursor.y, cursor.x + (motion ? 0.01f : 0), cursor.y, 60, motion ? 1 : 0);
      CursorDraw no_cursor;
      OverlayState no_overlay;
      check(renderer.render_composited_frame(input->texture(), output->target(), zoom, overlays ? cursor : no_cursor,
                                             overlays ? overlay : no_overlay, std::nullopt, style, nullptr, 1));
      auto frame = output->read_back();
      if (!frame) check(frame.error());
    };
  };
  pv::export_rules::RenderStyle blurred = solid;
  blurred.background_mode = 2;
  blurred.blur_amount = 0.5f;
  blurred.dim_amount = 0.3f;

  struct Row {
    const char* name;
    Figures figures;
  };
  std::vector<Row> rows;
  rows.push_back({"compose solid", measure(frames, compose(solid, false))});
  rows.push_back({"compose solid, no cursor or ring", measure(frames, compose(solid, false, false))});
  rows.push_back({"compose 9-tap motion blur", measure(frames, compose(solid, true))});
  rows.push_back({"compose full-resolution blur", measure(frames, compose(blurred, false))});

  auto& device = renderer.device();
  auto program = device.create_render_program(floor_vertex, floor_fragment);
  auto uniforms = device.create_uniform_buffer(16);
  if (!program || !uniforms) return 1;
  rows.push_back({"floor: one textured pass", measure(frames, [&](int i) {
                    check(input->update(sources[i % sources.size()], size_t{width} * 4));
                    os::gpu::SampledTexture bound[] = {{1, &input->texture()}};
                    device.draw_strip(**program, output->target(), **uniforms, bound);
                    auto frame = output->read_back();
                    if (!frame) check(frame.error());
                  })});

  const double floor_cpu = rows.back().figures.cpu_ms;

  std::vector<os::gpu::TexturePtr> cpu_sources;
  for (const auto& bgra : sources) {
    auto texture = std::make_shared<os::gpu::Texture2D>(nullptr, os::gpu::TextureDesc{width, height});
    for (uint32_t y = 0; y < height; ++y)
      std::copy_n(bgra.data() + size_t{y} * width * 4, size_t{width} * 4,
                  texture->pixels(0).data() + y * texture->row_pitch());
    cpu_sources.push_back(std::move(texture));
  }
  os::gpu::Texture2D cpu_target(nullptr, {width, height});
  const unsigned cores = static_cast<unsigned>(os::media::usable_cores());
  for (unsigned threads : {1u, cores}) {
    GpuRendererConfig cpu_config;
    cpu_config.output_width = width;
    cpu_config.output_height = height;
    cpu_config.cursor_atlas = pv::export_rules::cursor_atlas();
    auto made = CpuRenderer::create(std::move(cpu_config), threads);
    if (!made) check(made.error());
    CpuRenderer& cpu = **made;
    cpu.set_video_size(width, height);
    auto cpu_compose = [&](const pv::export_rules::RenderStyle& style, bool motion, bool overlays = true) {
      return [&, style, motion, overlays](int i) {
        ZoomState zoom{motion ? 2.0f + 0.01f * (i % 2) : 1.0f, 0.45f, 0.5f};
        ZoomState previous{motion ? 2.0f + 0.01f * ((i + 1) % 2) : 1.0f, 0.45f, 0.5f};
        cpu.zoom_motion_blur(zoom, previous, motion);
        cpu.cursor_motion_blur(cursor.x, cursor.y, cursor.x + (motion ? 0.01f : 0), cursor.y, 60, motion ? 1 : 0);
        check(cpu.render_composited_frame(*cpu_sources[i % cpu_sources.size()], cpu_target, zoom,
                                          overlays ? cursor : CursorDraw{}, overlays ? overlay : OverlayState{},
                                          std::nullopt, style, nullptr, 1));
      };
    };
    static std::vector<std::string> names;
    const std::string threads_text = threads == 1 ? "1 thread" : std::to_string(threads) + " threads";
    for (const char* look : {"solid", "solid, no cursor or ring", "9-tap motion blur", "quarter-res blur"})
      names.push_back(std::string("cpu ") + threads_text + ": " + look);
    const size_t first = names.size() - 4;
    rows.push_back({names[first].c_str(), measure(frames, cpu_compose(solid, false))});
    rows.push_back({names[first + 1].c_str(), measure(frames, cpu_compose(solid, false, false))});
    rows.push_back({names[first + 2].c_str(), measure(frames, cpu_compose(solid, true))});
    rows.push_back({names[first + 3].c_str(), measure(frames, cpu_compose(blurred, false))});
  }
  std::printf("%-44s %10s %10s %12s\n", "1920x1080, per frame", "wall ms", "cpu ms", "cpu / floor");
  for (const auto& row : rows)
    std::printf("%-44s %10.2f %10.2f %12.2f\n", row.name, row.figures.wall_ms, row.figures.cpu_ms,
                row.figures.cpu_ms / floor_cpu);
  std::printf("goal: full compose (solid) <= 3.00x the floor's cpu time: %s\n",
              rows[0].figures.cpu_ms <= 3 * floor_cpu ? "met" : "not met");
  return 0;
}
