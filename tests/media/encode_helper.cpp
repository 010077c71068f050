// Encodes 640x360 frames into the given file until it is killed, printing "frames N" after every 30 frames,
// so a test can kill it in the middle of a recording.
#include <cstdio>

#include "media/media_test_util.h"
#include "media_io/h264_file_writer.h"
#include "media_io/media_device.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto device = pv::media_io::create_d3d11_device();
  if (!device) return 1;
  auto encoder = pv::media_io::mf_sink_writer_new(argv[1], 640, 360, 640, 360, 30, 2'000'000, device->device_manager);
  if (!encoder) return 1;
  auto texture = device->device->create_texture_2d({640, 360});
  for (uint64_t i = 0;; ++i) {
    pv::testing::paint_test_frame(**texture, i);
    if (!pv::media_io::dxgi_texture_sample(*encoder, *texture, pv::media_io::frame_time_100ns(i, 30),
                                           pv::media_io::frame_duration_100ns(30)))
      return 1;
    if ((i + 1) % 30 == 0) {
      std::printf("frames %llu\n", static_cast<unsigned long long>(i + 1));
      std::fflush(stdout);
    }
  }
}
