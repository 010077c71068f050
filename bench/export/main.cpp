// Exports a 10 s 1920x1080 60 fps screen-like recording (scrolling monospace text on a dark background with a
// moving test-pattern inset, a pointer on a smooth path, a click every second) at 1920x1080 60 fps with the
// look of a typical export (padding 0.075, radius 18 px, shadow 0.55, cursor and click ring), once on a solid
// background and once on the blurred recording, and in the same run lets the ffmpeg tool do comparable work
// with a filter graph: the source scaled, rounded by a still mask, overlaid on a still plate of background and
// shadow (for the blur look the plate is the source at a quarter size box-blurred and scaled back up, with the
// shadow on top), a cursor image and a ring overlaid along the same path. Both encode with the same x264
// preset, options and bit rate. Prints both frame rates, their ratio, the realtime factor, the cursor atlas
// build time, our CPU time a frame and where our time went (the render loop's perf stages). Last, the frames of our
// export are encoded alone from ready YUV with the same x264 preset and options (the ffmpeg tool, its own thread
// choice): our frame rate as a share of that encode-only rate says how much of what the encoder allows the export
// reaches. The compositor back end comes from the export's own choice (PENNYVALE_EXPORT_COMPOSITOR forces one).
//
//   bench_export [seconds]      run it under `taskset -c 0,1` for the two-core figure, with `nice` when shared
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/diagnostic_log.h"
#include "export/render/zero_copy_export.h"
#include "export/rules/cursor_atlas.h"
#include "os/fs/fs.h"
#include "os/process/process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace pv;

namespace {

constexpr uint32_t width = 1920, height = 1080, fps = 60;
constexpr double padding = 0.075, radius = 18, shadow = 0.55;
constexpr uint32_t bitrate_mbps = 10;
// The video rectangle inside the canvas.
constexpr int rect_x = 144, rect_y = 81, rect_w = 1632, rect_h = 918;

void run_or_die(const std::vector<std::string>& argv) {
  auto ran = os::run(argv);
  if (!ran || !ran->status.success()) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(),
                 ran ? ran->stderr_text.c_str() : ran.error().to_string().c_str());
    std::exit(1);
  }
}

double timed(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  run_or_die(argv);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> ffmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv{"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The pointer path in source pixels, the same expression for both sides.
double pointer_x(double t) { return 960 + 600 * std::cos(2 * M_PI * t / 5); }
double pointer_y(double t) { return 540 + 300 * std::sin(2 * M_PI * t / 5); }
const char* pointer_x_expr = "(960+600*cos(2*PI*t/5))";
const char* pointer_y_expr = "(540+300*sin(2*PI*t/5))";

void make_source(const fs::path& dir, double seconds) {
  std::ofstream text(dir / "code.txt");
  for (int i = 0; i < 400; ++i)
    text << "    for (uint32_t y = 0; y < height; ++y) frame_rows[" << i << "] = convert(row, pitch * y); // "
         << i * 37 % 1000 << "\n";
  text.close();
  const std::string secs = std::to_string(seconds);
  const std::string graph =
      "color=c=0x1e1f24:s=1920x1080:r=60:d=" + secs +
      ",drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf:textfile=" + (dir / "code.txt").string() +
      ":fontcolor=0xd4d4d4:fontsize=22:line_spacing=8:x=40:y=40-120*t[bg];"
      "testsrc=s=480x270:r=60:d=" +
      secs +
      "[inset];"
      "[bg][inset]overlay=x='1300-500*t/" +
      secs + "':y='600+200*sin(t)',format=yuv420p[v]";
  run_or_die(ffmpeg({"-filter_complex", graph, "-map", "[v]", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M",
                     (dir / "raw.mp4").string()}));
}

records::RecordingMetadata make_metadata(double seconds) {
  records::RecordingMetadata m;
  m.screen_width = width;
  m.screen_height = height;
  m.frame_rate = fps;
  m.display_points_width = width;
  m.display_points_height = height;
  m.precise_duration = seconds;
  m.start_time_ns = 1'000'000'000;
  m.first_frame_pts = m.start_time_ns;
  const auto frames = static_cast<uint64_t>(seconds * fps);
  for (uint64_t k = 0; k < frames; ++k) {
    const double t = static_cast<double>(k) / fps;
    m.frame_events.push_back({k, pointer_x(t), pointer_y(t), records::CursorType::arrow});
  }
  for (int s = 0; s < static_cast<int>(seconds); ++s) {
    const uint64_t at = m.start_time_ns + static_cast<uint64_t>(s) * 1'000'000'000 + 500'000'000;
    const double t = s + 0.5;
    m.events.push_back({at, pointer_x(t), pointer_y(t), records::LeftClick{}});
  }
  return m;
}

export_render::ExportRenderParams make_params(bool blur) {
  export_render::ExportRenderParams p;
  p.output_width = width;
  p.output_height = height;
  p.video_width = width;
  p.video_height = height;
  p.frame_rate = fps;
  p.style.padding = padding;
  p.style.corner_radius = radius;
  p.style.shadow = shadow;
  p.style.background_r = 0.12f, p.style.background_g = 0.14f, p.style.background_b = 0.2f;
  p.style.background_mode = blur ? 2 : 0;
  p.style.blur_amount = blur ? 0.5f : 0;
  p.encoder_preset = export_rules::EncoderPreset{.average_bitrate_mbps = bitrate_mbps};
  p.cancel_flag = pv::new_cancel_flag();
  p.render_cursor = true;
  p.click_effect = true;
  p.show_shortcuts = false;
  return p;
}

// Still inputs of the ffmpeg graph: the rounded mask, the shadow (alpha), the solid plate, a cursor and a ring.
void make_stills(const fs::path& dir) {
  const std::string r = std::to_string(radius);
  const std::string w = std::to_string(rect_w), h = std::to_string(rect_h);
  const std::string inside = "lte(hypot(max(" + r + "-X,max(X-(" + w + "-1-" + r + "),0)),max(" + r + "-Y,max(Y-(" + h +
                             "-1-" + r + "),0)))," + r + ")";
  run_or_die(ffmpeg({"-f", "lavfi", "-i", "color=black:s=" + w + "x" + h + ",format=gray,geq=lum='255*" + inside + "'",
                     "-frames:v", "1", (dir / "mask.png").string()}));
  run_or_die(
      ffmpeg({"-f", "lavfi", "-i",
              "color=black@0:s=1920x1080,format=rgba,geq=r=0:g=0:b=0:a='140*between(X,150,1790)*between(Y,95,1015)',"
              "boxblur=luma_radius=0:chroma_radius=0:alpha_radius=24:alpha_power=2",
              "-frames:v", "1", (dir / "shadow.png").string()}));
  run_or_die(ffmpeg({"-f", "lavfi", "-i", "color=c=0x1f2433:s=1920x1080", "-i", (dir / "shadow.png").string(),
                     "-filter_complex", "[0][1]overlay", "-frames:v", "1", (dir / "plate.png").string()}));
  run_or_die(
      ffmpeg({"-f", "lavfi", "-i", "color=black@0:s=48x48,format=rgba,geq=r=0:g=0:b=0:a='255*lte(X,Y)*lte(Y,40)'",
              "-frames:v", "1", (dir / "cursor.png").string()}));
  run_or_die(ffmpeg({"-f", "lavfi", "-i",
                     "color=black@0:s=96x96,format=rgba,geq=r=255:g=255:b=255:a='200*between(hypot(X-48,Y-48),36,44)'",
                     "-frames:v", "1", (dir / "ring.png").string()}));
}

double ffmpeg_export(const fs::path& dir, bool blur, double seconds) {
  const std::string s = std::to_string(rect_w) + ":" + std::to_string(rect_h);
  const std::string cx = std::string("144+0.85*") + pointer_x_expr, cy = std::string("81+0.85*") + pointer_y_expr;
  std::string graph;
  if (blur) {
    graph =
        "[0:v]split[a][b];[a]scale=480:270:flags=bilinear,boxblur=4:2,scale=1920:1080:flags=bilinear[bg];"
        "[bg][2:v]overlay=format=auto[plate];";
  } else {
    graph = "[2:v]setpts=N/60/TB,fps=60[plate];[0:v]null[b];";
  }
  graph += "[b]scale=" + s +
           ":flags=bilinear,format=yuva420p[sv];[1:v]format=gray[m];[sv][m]alphamerge[rv];"
           "[plate][rv]overlay=" +
           std::to_string(rect_x) + ":" + std::to_string(rect_y) +
           ":shortest=1[c];"
           "[c][3:v]overlay=x='" +
           cx + "':y='" + cy +
           "':shortest=1[d];"
           "[d][4:v]overlay=x='" +
           cx + "-48':y='" + cy + "-48':enable='lt(mod(t-0.5,1),0.45)':shortest=1,format=yuv420p[out]";
  const std::string blur_plate = blur ? (dir / "shadow.png").string() : (dir / "plate.png").string();
  return timed(ffmpeg({"-i",
                       (dir / "raw.mp4").string(),
                       "-loop",
                       "1",
                       "-framerate",
                       "60",
                       "-i",
                       (dir / "mask.png").string(),
                       "-loop",
                       "1",
                       "-framerate",
                       "60",
                       "-i",
                       blur_plate,
                       "-loop",
                       "1",
                       "-framerate",
                       "60",
                       "-i",
                       (dir / "cursor.png").string(),
                       "-loop",
                       "1",
                       "-framerate",
                       "60",
                       "-i",
                       (dir / "ring.png").string(),
                       "-filter_complex",
                       graph,
                       "-map",
                       "[out]",
                       "-t",
                       std::to_string(seconds),
                       "-c:v",
                       "libx264",
                       "-preset",
                       "superfast",
                       "-x264-params",
                       "subme=0",
                       "-bf",
                       "0",
                       "-g",
                       "120",
                       "-b:v",
                       std::to_string(bitrate_mbps) + "M",
                       (dir / ("ffmpeg_" + std::string(blur ? "blur" : "solid") + ".mp4")).string()}));
}

// The frame rate of encoding the composited frames alone: decoded once to raw YUV, then timed through x264.
double encode_only_fps(const fs::path& dir, double seconds) {
  const fs::path yuv = dir / "frames.yuv";
  run_or_die(
      ffmpeg({"-i", (dir / "composited.mp4").string(), "-an", "-f", "rawvideo", "-pix_fmt", "yuv420p", yuv.string()}));
  const double took = timed(ffmpeg({"-f",
                                    "rawvideo",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-s",
                                    "1920x1080",
                                    "-r",
                                    "60",
                                    "-i",
                                    yuv.string(),
                                    "-t",
                                    std::to_string(seconds),
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "superfast",
                                    "-x264-params",
                                    "subme=0",
                                    "-bf",
                                    "0",
                                    "-g",
                                    "120",
                                    "-b:v",
                                    std::to_string(bitrate_mbps) + "M",
                                    (dir / "encode_only.mp4").string()}));
  std::error_code ignored;
  fs::remove(yuv, ignored);
  return static_cast<double>(static_cast<uint64_t>(seconds * fps)) / took;
}

// The CPU time this process has used so far (every thread of it; the ffmpeg tool's runs are children, not counted).
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string last_line_with(const fs::path& log, const std::string& needle) {
  std::ifstream in(log);
  std::string line, found;
  while (std::getline(in, line))
    if (line.find(needle) != std::string::npos) found = line;
  auto at = found.find("export_perf");
  if (at == std::string::npos) at = found.find(needle);
  return at == std::string::npos ? found : found.substr(at);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::stod(argv[1]) : 10;
  const uint64_t frames = static_cast<uint64_t>(seconds * fps);
  auto dir = os::make_private_temp_dir("pv-bench-export").value();
  const fs::path log_path = dir / "log.txt";
  std::FILE* log_file = std::fopen(log_path.c_str(), "w");
  diagnostics::LogOptions options;
  options.console = log_file;
  options.console_colours = false;
  auto guard = diagnostics::install_diagnostic_log(options);

  std::printf("bench_export: %ux%u @ %u fps, %.0f s (%llu frames), padding %.3f, radius %.0f, shadow %.2f, %u Mbit/s\n",
              width, height, fps, seconds, static_cast<unsigned long long>(frames), padding, radius, shadow,
              bitrate_mbps);
  make_source(dir, seconds);
  make_stills(dir);
  const auto atlas_started = Clock::now();
  (void)export_rules::cursor_atlas();
  std::printf("cursor atlas build: %.1f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - atlas_started).count());
  const auto metadata = make_metadata(seconds);

  double slowest_fps = 0;
  for (bool blur : {false, true}) {
    const char* look = blur ? "blurred recording" : "solid";
    const auto started = Clock::now();
    const double cpu_before = cpu_seconds();
    Status done = export_render::run_zero_copy_export(dir / "raw.mp4", metadata, dir / "composited.mp4",
                                                      make_params(blur), {}, 0, {});
    const double ours = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu_ms = (cpu_seconds() - cpu_before) * 1000 / static_cast<double>(frames);
    if (!done) {
      std::fprintf(stderr, "export failed: %s\n", done.error().to_string().c_str());
      return 1;
    }
    std::fflush(log_file);
    std::string perf;
    for (const char* scope : {"scope=setup", "scope=render_total", "scope=finalize", "scope=audio_mux"})
      perf += "  " + last_line_with(log_path, scope) + "\n";
    const double theirs = ffmpeg_export(dir, blur, seconds);
    const double our_fps = static_cast<double>(frames) / ours, their_fps = static_cast<double>(frames) / theirs;
    std::printf("%-18s ours %6.1f fps   ffmpeg graph %6.1f fps   ratio %.2f   realtime %.2fx\n", look, our_fps,
                their_fps, our_fps / their_fps, our_fps / fps);
    std::printf("  cpu %.2f ms a frame (decoding, composing and encoding together)\n", cpu_ms);
    std::printf("%s", perf.c_str());
    std::printf("  %s\n", last_line_with(log_path, "Export compositor:").c_str());
    slowest_fps = slowest_fps == 0 ? our_fps : std::min(slowest_fps, our_fps);
  }
  const double encode_only = encode_only_fps(dir, seconds);
  std::printf("encode only (ready YUV, same x264 settings) %6.1f fps   our slower look's share of it %.2f\n",
              encode_only, slowest_fps / encode_only);
  guard.reset();
  std::fclose(log_file);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
