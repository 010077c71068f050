// Encodes the same 600 generated 1080p BGRA frames with our encoder and with the ffmpeg tool (rawvideo BGRA in,
// libx264 at the same preset and rate control) and prints the frames per second of both and their ratio.
//
//   bench_encode [frames [rounds]]      run it under `taskset -c 0,1` for the two-core figure
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "encode/frames.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "os/fs/fs.h"
#include "os/process/process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const uint32_t frames = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 600;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  constexpr uint32_t w = 1920, h = 1080, fps = 30, distinct = 60;  // 60 frames cycled: 480 MB in memory
  constexpr uint32_t bitrate = 12'000'000;
  auto dir = pv::os::make_private_temp_dir("pv-bench-encode").value();

  auto device = pv::media_io::create_d3d11_device().value();
  std::vector<pv::os::gpu::TexturePtr> textures;
  {
    std::ofstream raw(dir / "frames.bgra", std::ios::binary);
    for (uint32_t i = 0; i < distinct; ++i) {
      auto t = device.device->create_texture_2d({w, h}).value();
      pv::bench::paint_screen_frame(t->pixels(0).data(), t->row_pitch(), w, h, i);
      for (uint32_t y = 0; y < h; ++y)
        raw.write(reinterpret_cast<const char*>(t->pixels(0).data() + y * t->row_pitch()), w * 4);
      textures.push_back(std::move(t));
    }
  }

  // Ours: colour conversion, encoding and muxing, as a recording does it.
  auto ours_file = dir / "ours.mp4";
  auto run_ours = [&](std::chrono::nanoseconds& in_write) -> double {
    auto start = Clock::now();
    auto encoder = pv::media_io::mf_sink_writer_new(ours_file, w, h, w, h, fps, bitrate, device.device_manager).value();
    in_write = {};
    for (uint32_t i = 0; i < frames; ++i) {
      std::chrono::nanoseconds spent{0};
      if (!pv::media_io::dxgi_texture_sample(encoder, textures[i % distinct], pv::media_io::frame_time_100ns(i, fps),
                                             pv::media_io::frame_duration_100ns(fps), &spent)) {
        std::fprintf(stderr, "encoding failed\n");
        std::exit(1);
      }
      in_write += spent;
    }
    if (!pv::media_io::mf_sink_writer_finalize(std::move(encoder))) std::exit(1);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };

  // The tool: the same frames from the page cache, the same encoder settings.
  auto theirs_file = dir / "ffmpeg.mp4";
  std::vector<std::string> argv_ffmpeg = {"ffmpeg",
                                          "-v",
                                          "error",
                                          "-y",
                                          "-stream_loop",
                                          std::to_string((frames + distinct - 1) / distinct - 1),
                                          "-f",
                                          "rawvideo",
                                          "-pix_fmt",
                                          "bgra",
                                          "-s",
                                          "1920x1080",
                                          "-r",
                                          "30",
                                          "-i",
                                          (dir / "frames.bgra").string(),
                                          "-frames:v",
                                          std::to_string(frames),
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "superfast",
                                          "-x264-params",
                                          "subme=0",
                                          "-b:v",
                                          "12M",
                                          "-bf",
                                          "0",
                                          "-g",
                                          "60",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-color_range",
                                          "pc",
                                          "-colorspace",
                                          "bt709",
                                          theirs_file.string()};
  auto run_theirs = [&]() -> double {
    auto start = Clock::now();
    auto ran = pv::os::run(argv_ffmpeg);
    if (!ran || !ran->status.success()) {
      std::fprintf(stderr, "ffmpeg failed: %s\n", ran ? ran->stderr_text.c_str() : ran.error().to_string().c_str());
      std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };

  // Alternating rounds, best of each: the machine may be shared, and the best run is the least disturbed one.
  double ours_s = 1e9, theirs_s = 1e9;
  std::chrono::nanoseconds in_write{0}, best_write{0};
  for (int round = 0; round < rounds; ++round) {
    double o = run_ours(in_write);
    if (o < ours_s) {
      ours_s = o;
      best_write = in_write;
    }
    theirs_s = std::min(theirs_s, run_theirs());
  }
  in_write = best_write;

  double ours_fps = frames / ours_s, theirs_fps = frames / theirs_s;
  std::printf("frames: %u at %ux%u, libx264 superfast subme=0, 12 Mbit/s, best of %d rounds\n", frames, w, h, rounds);
  std::printf("ours:   %.1f fps (%.2f s, %.2f ms per write, %.1f MB)\n", ours_fps, ours_s,
              std::chrono::duration<double, std::milli>(in_write).count() / frames, fs::file_size(ours_file) / 1e6);
  std::printf("ffmpeg: %.1f fps (%.2f s, %.1f MB)\n", theirs_fps, theirs_s, fs::file_size(theirs_file) / 1e6);
  std::printf("ratio:  %.2f (ours / ffmpeg)\n", ours_fps / theirs_fps);
  fs::remove_all(dir);
  return 0;
}
