#include "media_io/h264_file_writer.h"

#include <spdlog/spdlog.h>

#include "media_io/media_device.h"
#include "os/fs/fs.h"

namespace pv::media_io {
namespace {

// Logs a failing step's text with the error in place of {} and passes the error on unchanged.
Error logged(const char* text, Error error) {
  spdlog::error(fmt::runtime(text), error.to_string());
  return error;
}

class PlatformSampleSink final : public SampleSink {
public:
  explicit PlatformSampleSink(std::unique_ptr<os::media::SinkWriter> writer) : writer_(std::move(writer)) {}
  Status write_sample(uint32_t stream_index, const os::media::Sample& sample) override {
    return writer_->write_sample(stream_index, sample);
  }
  Status finalize() override { return writer_->finalize(); }
  size_t queued_frames() const override { return writer_->queued_frames(); }
  void use_faster_preset() override { (void)writer_->use_faster_preset(); }

private:
  std::unique_ptr<os::media::SinkWriter> writer_;
};

}  // namespace

os::media::MediaType encoder_output_type(uint32_t width, uint32_t height, uint32_t frame_rate, uint32_t bitrate) {
  using namespace os::media;
  MediaType t;
  t.major_type = MajorType::video;
  t.subtype = Subtype::h264;
  t.avg_bitrate = bitrate;
  t.mpeg2_profile = h264_profile_high;
  t.frame_size = FrameSize{width, height};
  t.frame_rate = Ratio{frame_rate, 1};
  t.pixel_aspect_ratio = Ratio{1, 1};
  t.interlace_mode = InterlaceMode::progressive;
  t.nominal_range = NominalRange::full_0_255;
  t.yuv_matrix = TransferMatrix::bt709;
  t.transfer_function = TransferFunction::bt709;
  t.video_primaries = Primaries::bt709;
  return t;
}

os::media::MediaType encoder_input_type(uint32_t width, uint32_t height, uint32_t frame_rate) {
  using namespace os::media;
  MediaType t;
  t.major_type = MajorType::video;
  t.subtype = Subtype::argb32;
  t.frame_size = FrameSize{width, height};
  t.frame_rate = Ratio{frame_rate, 1};
  t.pixel_aspect_ratio = Ratio{1, 1};
  t.interlace_mode = InterlaceMode::progressive;
  t.nominal_range = NominalRange::studio_16_235;
  t.transfer_function = TransferFunction::srgb;
  t.video_primaries = Primaries::bt709;
  return t;
}

Result<MfEncoder> mf_sink_writer_new(const std::filesystem::path& output_path, uint32_t input_width,
                                     uint32_t input_height, uint32_t output_width, uint32_t output_height,
                                     uint32_t frame_rate, uint32_t bitrate,
                                     const std::shared_ptr<os::media::DeviceManager>& device_manager,
                                     MfContainerLayout layout, const SampleSinkWrapper& wrap_sink,
                                     int encoder_threads) {
  ensure_media_foundation();
  const std::string url = strip_verbatim_prefix(output_path).string();
  os::media::Attributes attributes;
  attributes.enable_hardware_transforms = true;
  attributes.device_manager = device_manager;
  attributes.fragmented = layout == MfContainerLayout::fragmented;
  attributes.encoder_threads = encoder_threads;
  PV_TRY(auto writer, os::media::SinkWriter::create_from_url(url, attributes));
  PV_TRY(uint32_t stream, writer->add_stream(encoder_output_type(output_width, output_height, frame_rate, bitrate)));
  PV_TRY_STATUS(writer->set_input_media_type(stream, encoder_input_type(input_width, input_height, frame_rate)));
  PV_TRY_STATUS(writer->begin_writing());
  std::unique_ptr<SampleSink> sink = std::make_unique<PlatformSampleSink>(std::move(writer));
  if (wrap_sink) sink = wrap_sink(std::move(sink));
  return MfEncoder{std::move(sink), stream, output_width, output_height};
}

namespace {

Status write_texture_sample(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                            int64_t sample_duration, bool same_image, std::chrono::nanoseconds* write_time,
                            const std::optional<PixelRegion>& changed = std::nullopt) {
  if (!texture) return logged("texture.cast failed: {}", Error("no texture"));
  auto buffer = os::media::create_surface_buffer(texture, 0, false);
  if (!buffer) return logged("Failed to hand the frame to the encoder: {}", std::move(buffer).error());
  (*buffer)->set_current_length((*buffer)->contiguous_length());
  os::media::Sample sample;
  sample.buffers.push_back(std::move(*buffer));
  sample.time = sample_time;
  sample.duration = sample_duration;
  sample.same_image_as_previous = same_image;
  sample.changed_parts = changed;
  auto started = std::chrono::steady_clock::now();
  Status written = encoder.sink_writer->write_sample(encoder.stream_index, sample);
  if (write_time) *write_time = std::chrono::steady_clock::now() - started;
  if (!written) return logged("sink_writer.WriteSample failed: {}", std::move(written).error());
  return ok();
}

}  // namespace

Status dxgi_texture_sample(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                           int64_t sample_duration, std::chrono::nanoseconds* write_time) {
  return write_texture_sample(encoder, texture, sample_time, sample_duration, false, write_time);
}

Status dxgi_texture_sample_changed_parts(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                                         int64_t sample_duration, const std::optional<PixelRegion>& changed) {
  return write_texture_sample(encoder, texture, sample_time, sample_duration, false, nullptr, changed);
}

Status dxgi_texture_sample_repeated(MfEncoder& encoder, const os::gpu::TexturePtr& texture, int64_t sample_time,
                                    int64_t sample_duration) {
  return write_texture_sample(encoder, texture, sample_time, sample_duration, true, nullptr);
}

Status mf_sink_writer_finalize(MfEncoder encoder) {
  Status finished = encoder.sink_writer->finalize();
  encoder.sink_writer.reset();
  return finished;
}

Status prepare_recording_encoder() {
  PV_TRY(std::filesystem::path dir, os::make_private_temp_dir("pennyvale-prepare"));
  Status result = [&]() -> Status {
    PV_TRY(D3d11Device device, create_d3d11_device());
    PV_TRY(MfEncoder encoder,
           mf_sink_writer_new(dir / "prepare.mp4", warmup_width, warmup_height, warmup_width, warmup_height,
                              warmup_frame_rate, warmup_bitrate, device.device_manager));
    Status finished = mf_sink_writer_finalize(std::move(encoder));
    if (!finished && os::media::is_no_samples_processed(finished.error())) return ok();
    return finished;
  }();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec) return Error("cannot remove " + dir.string() + ": " + ec.message());
  return result;
}

void encoder_warmup_thread() {
  auto started = std::chrono::steady_clock::now();
  Status prepared = prepare_recording_encoder();
  if (prepared) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    spdlog::info("[PERF] Recording encoder prepared elapsed_ms={}", elapsed.count());
  } else {
    spdlog::warn("Could not prepare recording encoder: {}", prepared.error().to_string());
  }
}

}  // namespace pv::media_io
