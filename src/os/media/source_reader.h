#pragma once
// Reads the video frames of any file FFmpeg can open, decoded (threaded) and converted to BGRA textures at the
// requested size, honouring the colour description the file carries.
//
// Threads: one thread at a time. From the first read on, a thread of the reader's own decodes a few frames
// ahead, so the conversion of one frame (on the caller's thread, in slices on all cores) overlaps the decoding
// of the next. Frames are handed out in textures of a small pool; a texture is reused only once its previous
// holder has let go of it.

#include <memory>
#include <optional>
#include <string>

#include "os/media/media.h"

namespace pv::os::media {

enum class StreamSelector { all_streams, first_video_stream };
// Stream flag of a read: the stream has ended and no sample came.
inline constexpr uint32_t reader_flag_end_of_stream = 0x2;

struct ReadResult {
  uint32_t stream_flags = 0;
  int64_t timestamp = 0;         // 100-ns units, rounded from the file's time base
  std::optional<Sample> sample;  // one SurfaceBuffer holding the frame
};

class SourceReader {
public:
  static Result<std::unique_ptr<SourceReader>> create_from_url(const std::string& url, const Attributes& attributes);
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  Status set_stream_selection(StreamSelector stream, bool selected);
  // The stream's own type (frame size, and the subtype for H.264).
  Result<MediaType> native_media_type(StreamSelector stream, uint32_t index);
  // ARGB32 at a non-zero frame size: frames are converted (and scaled when the size differs) to it.
  Status set_current_media_type(StreamSelector stream, const MediaType& type);
  Result<ReadResult> read_sample(StreamSelector stream, uint32_t control_flags);

  struct Impl;

private:
  explicit SourceReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// What a file holds, for checks after a mux: the number of video and audio streams and the video's duration.
struct StreamSummary {
  int video_streams = 0;
  int audio_streams = 0;
  double video_seconds = 0;  // 0 when unknown
  // Of the first video stream; 0 when unknown.
  uint32_t width = 0;
  uint32_t height = 0;
  double frames_per_second = 0;
};
Result<StreamSummary> summarize_streams(const std::string& url);

}  // namespace pv::os::media
