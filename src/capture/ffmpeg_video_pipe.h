#pragma once
// The fallback path's video encoder: the ffmpeg tool as a child process that reads raw BGRA frames on its
// standard input, crops and scales them, converts them to BT.709 limited-range 4:2:0 and encodes them with the
// H.264 encoder the probe chose, into an MP4 file. Its diagnostic output goes into the log line by line
// ("FFmpeg[video]: ..."), decoded lossily and read to its end, so the tool never blocks on (or dies of) a
// closed diagnostic pipe.
//
// Threads: an encoder is used by one thread at a time (the fallback's encoder thread); the log lines are
// written from the child process's own reader thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_sizes.h"
#include "common/error.h"
#include "os/process/process.h"

namespace pv::pal {

struct FfmpegVideoEncoder {
  os::ChildProcess child;
  std::vector<uint8_t> buffer;  // the standard-input writer's buffer: two frames
  size_t buffered = 0;
  uint32_t frame_size = 0;      // input width x input height x 4
};

// The argument list (without the program).
std::vector<std::string> ffmpeg_video_arguments(const std::string& output_path, uint32_t input_width,
                                                uint32_t input_height, uint32_t output_width, uint32_t output_height,
                                                uint32_t frame_rate, const std::optional<CropBox>& crop,
                                                const std::string& encoder);

// ["a", "b\"c"]: each argument in double quotes with backslashes and quotes escaped, joined by ", ".
std::string quoted_argument_list(const std::vector<std::string>& args);

Result<FfmpegVideoEncoder> spawn_ffmpeg_encoder(const std::string& output_path, uint32_t input_width,
                                                uint32_t input_height, uint32_t output_width, uint32_t output_height,
                                                uint32_t frame_rate, const std::optional<CropBox>& crop);

// Appends one frame (the first frame-size bytes; fewer fail with "Frame size mismatch: ..."). Frames reach
// the tool two at a time.
Status ffmpeg_write_frame(FfmpegVideoEncoder& encoder, std::span<const uint8_t> frame);

// Writes what is buffered, closes the tool's input and waits for it to end; success only with exit code 0.
Status finish_ffmpeg_encoder(FfmpegVideoEncoder encoder);

}  // namespace pv::pal
