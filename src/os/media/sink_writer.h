#pragma once
// Writes one H.264 video stream into an MP4 file from BGRA texture samples: colour conversion and scaling
// with libswscale (threaded), encoding with libx264, muxing with libavformat.
//
// Threads: one thread at a time; write_sample converts on the calling thread and hands the picture to the
// writer's encoder thread (libx264 runs its own frame threads behind it). A sample marked as the same image
// as the previous one is not converted again: its picture is encoded once more at the new time.

#include <memory>
#include <string>

#include "os/media/media.h"

namespace pv::os::media {

class SinkWriter {
public:
  // Creates the file at the URL (a plain path); the container follows from the extension (.mp4, .mov).
  static Result<std::unique_ptr<SinkWriter>> create_from_url(const std::string& url, const Attributes& attributes);
  ~SinkWriter();
  SinkWriter(const SinkWriter&) = delete;
  SinkWriter& operator=(const SinkWriter&) = delete;

  // The encoded stream's type (H.264, size, rate, bitrate, profile, colour description). One stream only.
  Result<uint32_t> add_stream(const MediaType& output_type);
  // The samples' type (ARGB32 = BGRA bytes, size, rate). RGB input is read as full-range values.
  Status set_input_media_type(uint32_t stream_index, const MediaType& input_type);
  Status begin_writing();
  Status write_sample(uint32_t stream_index, const Sample& sample);
  // Frames handed to the writer's encoder thread and not yet encoded (at most 6); any thread.
  size_t queued_frames() const;
  // Steps the encoder down to a faster x264 preset from the next frame written on, for the rest of the file
  // (a caller that falls behind). False when it already did.
  bool use_faster_preset();
  // Drains the encoder and completes the file. Fails with no_samples_processed_text when nothing was written
  // (the file is still complete, with no frames).
  Status finalize();

  struct Impl;

private:
  explicit SinkWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pv::os::media
