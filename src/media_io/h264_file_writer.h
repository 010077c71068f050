#pragma once
// H.264 into an MP4 file from BGRA textures, and the warm-up that loads the encoder once at program start.
//
// Threads: an MfEncoder is used by one thread at a time (a recording's encoder thread or the export's render
// thread); the textures it is given may be written on other threads of the same device before they are handed
// over. encoder_warmup_thread runs on a thread of its own, joined once the event loop has ended.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "common/error.h"
#include "os/gpu/gpu.h"
#include "os/media/media.h"
#include "os/media/sink_writer.h"

namespace pv::media_io {

// Where a file writer's samples go: the platform's sink writer, or in tests a fake in front of it.
class SampleSink {
public:
  virtual ~SampleSink() = default;
  virtual Status write_sample(uint32_t stream_index, const os::media::Sample& sample) = 0;
  virtual Status finalize() = 0;
  // Frames accepted and not yet encoded (a sink with no queue of its own: none). Any thread.
  virtual size_t queued_frames() const { return 0; }
  // From the next sample on, encodes with a faster preset for the rest of the file (a sink that has none
  // ignores it). The caller's thread.
  virtual void use_faster_preset() {}
};

// Puts something in front of a new file's sink (tests: a sink whose writes start failing); empty in the
// program, where the platform's sink is used as it is.
using SampleSinkWrapper = std::function<std::unique_ptr<SampleSink>(std::unique_ptr<SampleSink> platform_sink)>;

struct MfEncoder {
  std::unique_ptr<SampleSink> sink_writer;
  uint32_t stream_index = 0;
  uint32_t output_width = 0, output_height = 0;
};

// How the MP4 is laid out while it is written. Recordings use the fragmented layout so that a crash leaves a
// playable file; a file that is delivered as it is may want the ordinary one.
enum class MfContainerLayout { fragmented, ordinary };

// The two media types the writer is given, attribute for attribute.
os::media::MediaType encoder_output_type(uint32_t width, uint32_t height, uint32_t frame_rate, uint32_t bitrate);
os::media::MediaType encoder_input_type(uint32_t width, uint32_t height, uint32_t frame_rate);

// Scales from the input size to the output size inside the writer. encoder_threads 0: the encoder's choice.
Result<MfEncoder> mf_sink_writer_new(const std::filesystem::path& output_path, uint32_t input_width,
                                     uint32_t input_height, uint32_t output_width, uint32_t output_height,
                                     uint32_t frame_rate, uint32_t bitrate,
                                     const std::shared_ptr<os::media::DeviceManager>& device_manager,
                                     MfContainerLayout layout = MfContainerLayout::fragmented,
                                     const SampleSinkWrapper& wrap_sink = {}, int encoder_threads = 0);

// Writes one texture (input size, BGRA) with its time and duration in 100-ns units. When write_time is given,
// it receives how long the write itself took. Each failing step logs its text at error level.
Status dxgi_texture_sample(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                           int64_t sample_duration, std::chrono::nanoseconds* write_time = nullptr);
// The same for a texture whose image differs from the previous write's only in `changed` (texture coordinates):
// the writer converts only those parts into a picture that held the earlier image.
Status dxgi_texture_sample_changed_parts(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                                         int64_t sample_duration, const std::optional<PixelRegion>& changed);
// The same for a texture whose image is unchanged since the previous write (the encoder thread of a recording
// writing the latest capture again): the writer encodes the picture it made last time once more, without
// converting the texture again.
Status dxgi_texture_sample_repeated(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                                    int64_t sample_duration);

// Completes the file; the encoder is consumed.
Status mf_sink_writer_finalize(MfEncoder encoder);

// Frame times of a constant-rate recording in 100-ns units, with the division truncated as the writer's
// callers do: at 30 fps each frame lasts 333,333 and frame 30 starts at 9,999,990.
constexpr int64_t frame_duration_100ns(uint32_t frame_rate) { return 10'000'000 / frame_rate; }
constexpr int64_t frame_time_100ns(uint64_t index, uint32_t frame_rate) {
  return static_cast<int64_t>(index) * frame_duration_100ns(frame_rate);
}

// The warm-up file's settings: a 1080p30 stream at 12 Mbit/s, the recording's common case.
inline constexpr uint32_t warmup_width = 1920, warmup_height = 1080, warmup_frame_rate = 30;
inline constexpr uint32_t warmup_bitrate = 12'000'000;

// Opens and finalises a throw-away file without frames in a private temporary folder, then removes it.
Status prepare_recording_encoder();
// Body of the warm-up thread: runs prepare_recording_encoder and logs how it went.
void encoder_warmup_thread();

}  // namespace pv::media_io
