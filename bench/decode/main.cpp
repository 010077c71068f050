// Decodes a 600-frame 1080p H.264 recording written by our encoder with our decoder (to BGRA textures) and with
// the ffmpeg tool (`-f null -`, and once more converting to BGRA as ours does), and prints frames per second
// and the ratios.
//
//   bench_decode [frames [rounds]]      run it under `taskset -c 0,1` for the two-core figure
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "encode/frames.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"
#include "media_io/video_file_reader.h"
#include "os/fs/fs.h"
#include "os/process/process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double run_ffmpeg(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  auto ran = pv::os::run(argv);
  if (!ran || !ran->status.success()) {
    std::fprintf(stderr, "ffmpeg failed: %s\n", ran ? ran->stderr_text.c_str() : ran.error().to_string().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const uint32_t frames = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 600;
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  constexpr uint32_t w = 1920, h = 1080, fps = 30, distinct = 60;
  auto dir = pv::os::make_private_temp_dir("pv-bench-decode").value();
  auto file = dir / "raw.mp4";

  auto device = pv::media_io::create_d3d11_device().value();
  {
    std::vector<pv::os::gpu::TexturePtr> textures;
    for (uint32_t i = 0; i < distinct; ++i) {
      auto t = device.device->create_texture_2d({w, h}).value();
      pv::bench::paint_screen_frame(t->pixels(0).data(), t->row_pitch(), w, h, i);
      textures.push_back(std::move(t));
    }
    auto encoder = pv::media_io::mf_sink_writer_new(file, w, h, w, h, fps, 12'000'000, device.device_manager).value();
    for (uint32_t i = 0; i < frames; ++i)
      if (!pv::media_io::dxgi_texture_sample(encoder, textures[i % distinct], pv::media_io::frame_time_100ns(i, fps),
                                             pv::media_io::frame_duration_100ns(fps)))
        return 1;
    if (!pv::media_io::mf_sink_writer_finalize(std::move(encoder))) return 1;
  }

  uint32_t decoded = 0;
  auto run_ours = [&]() -> double {
    auto start = Clock::now();
    auto decoder = pv::media_io::MfDecoder::open(file, device.device_manager);
    if (!decoder) std::exit(1);
    decoded = 0;
    for (;;) {
      auto frame = decoder->read_frame();
      if (!frame) {
        std::fprintf(stderr, "decoding failed: %s\n", frame.error().to_string().c_str());
        std::exit(1);
      }
      if (!*frame) break;
      ++decoded;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };

  // Alternating rounds, best of each: the machine may be shared, and the best run is the least disturbed one.
  double ours_s = 1e9, null_s = 1e9, bgra_s = 1e9;
  for (int round = 0; round < rounds; ++round) {
    ours_s = std::min(ours_s, run_ours());
    null_s = std::min(null_s, run_ffmpeg({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "null", "-"}));
    bgra_s = std::min(
        bgra_s, run_ffmpeg({"ffmpeg", "-v", "error", "-i", file.string(), "-pix_fmt", "bgra", "-f", "null", "-"}));
  }

  std::printf("frames: %u decoded of %u at %ux%u\n", decoded, frames, w, h);
  std::printf("ours (to BGRA):         %.1f fps (%.2f s)\n", decoded / ours_s, ours_s);
  std::printf("ffmpeg -f null -:       %.1f fps (%.2f s)  ratio %.2f\n", frames / null_s, null_s, null_s / ours_s);
  std::printf("ffmpeg -pix_fmt bgra:   %.1f fps (%.2f s)  ratio %.2f\n", frames / bgra_s, bgra_s, bgra_s / ours_s);
  fs::remove_all(dir);
  return decoded == frames ? 0 : 1;
}
