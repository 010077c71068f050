#pragma once
// Media types, samples, the device manager and start-up of the media layer that the encoder and decoder code
// expects; backed by FFmpeg's libraries (libavformat, libavcodec with libx264, libswscale).
//
// Threads: startup and the device manager may be used from any thread. A SinkWriter or SourceReader is used by
// one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/pixel_region.h"
#include "os/gpu/gpu.h"

namespace pv::os::media {

// The version that startup accepts.
inline constexpr uint32_t media_version = 0x20070;
// Starts the media layer for the process: checks that the H.264 encoder and decoder are there and quiets the
// libraries' own logging. Fails with the reason; calling it again repeats the check.
Status startup(uint32_t version, uint32_t flags);

enum class MajorType { video, audio };
enum class Subtype { h264, argb32 };
enum class InterlaceMode { progressive = 2 };
enum class NominalRange { full_0_255 = 1, studio_16_235 = 2 };
enum class TransferMatrix { bt709 = 1 };
enum class TransferFunction { bt709 = 5, srgb = 7 };
enum class Primaries { bt709 = 2 };
// The H.264 High profile.
inline constexpr uint32_t h264_profile_high = 100;

struct FrameSize {
  uint32_t width = 0, height = 0;
  bool operator==(const FrameSize&) const = default;
};
struct Ratio {
  uint32_t numerator = 0, denominator = 1;
  bool operator==(const Ratio&) const = default;
};

// A media type as a set of attributes; an attribute that is not set stays empty.
struct MediaType {
  std::optional<MajorType> major_type;
  std::optional<Subtype> subtype;
  std::optional<uint32_t> avg_bitrate;
  std::optional<uint32_t> mpeg2_profile;
  std::optional<FrameSize> frame_size;
  std::optional<Ratio> frame_rate;
  std::optional<Ratio> pixel_aspect_ratio;
  std::optional<InterlaceMode> interlace_mode;
  std::optional<NominalRange> nominal_range;
  std::optional<TransferMatrix> yuv_matrix;
  std::optional<TransferFunction> transfer_function;
  std::optional<Primaries> video_primaries;
};

// Hands a GPU device to the writers and readers. reset_device swaps the device in; the token proves the caller
// made this manager.
class DeviceManager {
public:
  struct Created {
    std::shared_ptr<DeviceManager> manager;
    uint32_t reset_token;
  };
  static Result<Created> create();
  Status reset_device(std::shared_ptr<gpu::Device> device, uint32_t reset_token);
  std::shared_ptr<gpu::Device> device() const;

private:
  explicit DeviceManager(uint32_t token) : token_(token) {}
  uint32_t token_;
  mutable std::mutex mutex_;
  std::shared_ptr<gpu::Device> device_;
};

// A media buffer that wraps one subresource of a texture (no copy).
class SurfaceBuffer {
public:
  SurfaceBuffer(gpu::TexturePtr texture, uint32_t subresource)
      : texture_(std::move(texture)), subresource_(subresource) {}
  const gpu::TexturePtr& texture() const { return texture_; }
  uint32_t subresource_index() const { return subresource_; }
  // The bytes the frame takes when packed (width * 4 * height).
  uint32_t contiguous_length() const;
  void set_current_length(uint32_t length) { current_length_ = length; }
  uint32_t current_length() const { return current_length_; }

private:
  gpu::TexturePtr texture_;
  uint32_t subresource_;
  uint32_t current_length_ = 0;
};

// Wraps a texture subresource as a media buffer; fails for a missing texture or a format other than BGRA.
Result<std::shared_ptr<SurfaceBuffer>> create_surface_buffer(const gpu::TexturePtr& texture, uint32_t subresource,
                                                             bool bottom_up);

// A sample: buffers with a time and duration in 100-ns units.
struct Sample {
  std::vector<std::shared_ptr<SurfaceBuffer>> buffers;
  std::optional<int64_t> time;
  std::optional<int64_t> duration;
  // The buffer holds exactly the image of the previous sample of the stream (an unchanged screen, a frame
  // written again to keep the rate). A writer may then encode the picture it made of the previous sample
  // instead of converting the buffer again; set it only when the image really is unchanged.
  bool same_image_as_previous = false;
  // Where the buffer's image differs from the previous sample's (the rest holds the same pixels); nothing when
  // any part may differ. A writer may then convert only these parts into a picture that held the image before.
  std::optional<PixelRegion> changed_parts;
};

// Attributes of a sink writer or source reader.
struct Attributes {
  bool enable_hardware_transforms = false;
  std::shared_ptr<DeviceManager> device_manager;
  bool enable_advanced_video_processing = false;
  // Writers only: an MP4 written in fragments (an empty index first, a fragment at each key frame), so that a
  // file cut off by a crash still plays up to its last fragment. Off: one index at the end, written at finalize.
  bool fragmented = true;
  // Writers only: threads of the H.264 encoder; 0 lets it choose (about one and a half per core).
  int encoder_threads = 0;
};

// The text of the failure of finalising a writer that never got a sample.
inline constexpr const char* no_samples_processed_text = "the sink writer processed no samples (0xC00D4A44)";
bool is_no_samples_processed(const Error& error);

}  // namespace pv::os::media
