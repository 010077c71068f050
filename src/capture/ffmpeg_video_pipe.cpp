#include "capture/ffmpeg_video_pipe.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstring>

#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"

namespace pv::pal {
namespace {

// Options of each encoder after "-c:v NAME"; any name not listed is the software encoder.
std::vector<std::string> encoder_options(const std::string& encoder) {
  const std::vector<std::string> rates = {"-b:v", "30M", "-maxrate", "40M", "-bufsize", "60M"};
  std::vector<std::string> out;
  if (encoder == "h264_nvenc") {
    out = {"-preset", "p4"};
  } else if (encoder == "h264_amf") {
    out = {"-quality", "balanced"};
  } else if (encoder == "h264_qsv") {
    out = {"-preset", "medium"};
  } else {
    return {"-preset", "ultrafast", "-crf", "18"};
  }
  out.insert(out.end(), rates.begin(), rates.end());
  return out;
}

// A write that failed ends the encoding; the text says whether the tool is gone. The tool's pipe breaks while
// it exits, a moment before the system reports the exit, so a tool that is ending gets that moment.
constexpr std::chrono::milliseconds kExitReportGrace{200};

Error write_failure(FfmpegVideoEncoder& encoder, const Error& write_error) {
  auto ended = encoder.child.wait_for(std::chrono::milliseconds(0));
  if (ended && !*ended) ended = encoder.child.wait_for(kExitReportGrace);
  if (!ended) return Error("FFmpeg write failed: " + write_error.to_string());
  if (*ended) return Error("FFmpeg exited with " + (*ended)->to_string() + ": " + write_error.to_string());
  return Error("FFmpeg running but write failed: " + write_error.to_string());
}

Status write_buffered(FfmpegVideoEncoder& encoder) {
  if (encoder.buffered == 0) return ok();
  Status written = encoder.child.write_stdin(
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(encoder.buffer.data()), encoder.buffered));
  encoder.buffered = 0;
  return written;
}

}  // namespace

std::vector<std::string> ffmpeg_video_arguments(const std::string& output_path, uint32_t input_width,
                                                uint32_t input_height, uint32_t output_width, uint32_t output_height,
                                                uint32_t frame_rate, const std::optional<CropBox>& crop,
                                                const std::string& encoder) {
  std::vector<std::string> args = {"-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                                   std::to_string(input_width) + "x" + std::to_string(input_height), "-r",
                                   std::to_string(frame_rate), "-i", "pipe:0", "-c:v", encoder};
  for (std::string& option : encoder_options(encoder)) args.push_back(std::move(option));
  const std::string scale = "scale=" + std::to_string(output_width) + ":" + std::to_string(output_height) +
                            ":flags=bicubic:out_color_matrix=bt709:out_range=tv";
  args.push_back("-vf");
  if (crop) {
    args.push_back("crop=" + std::to_string(crop->width) + ":" + std::to_string(crop->height) + ":" +
                   std::to_string(crop->x) + ":" + std::to_string(crop->y) + "," + scale);
  } else {
    args.push_back(scale);
  }
  for (const char* a : {"-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                        "bt709", "-pix_fmt", "yuv420p", "-movflags", "+faststart"}) {
    args.emplace_back(a);
  }
  args.push_back(output_path);
  return args;
}

std::string quoted_argument_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : args[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

Result<FfmpegVideoEncoder> spawn_ffmpeg_encoder(const std::string& output_path, uint32_t input_width,
                                                uint32_t input_height, uint32_t output_width, uint32_t output_height,
                                                uint32_t frame_rate, const std::optional<CropBox>& crop) {
  const std::string& encoder = ffmpeg::detect_h264_encoder();
  std::vector<std::string> args = ffmpeg_video_arguments(output_path, input_width, input_height, output_width,
                                                         output_height, frame_rate, crop, encoder);
  spdlog::info("FFmpeg video encoder args: {}", quoted_argument_list(args));
  os::SpawnOptions options;
  options.argv.push_back(ffmpeg::ffmpeg_path().string());
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdin_mode = os::Stdio::pipe;
  options.stdout_mode = os::Stdio::null;
  options.stderr_mode = os::Stdio::pipe;
  // Read to the end on the child's reader thread, decoded lossily: a line that is not UTF-8 must not stop the
  // reading, or the tool would die on its next diagnostic write and take the file with it.
  options.on_stderr_line = [](std::string_view line) { spdlog::info("FFmpeg[video]: {}", ffmpeg::lossy_utf8(line)); };
  PV_TRY(os::ChildProcess child, os::ChildProcess::spawn(std::move(options)));
  FfmpegVideoEncoder out{std::move(child), {}, 0, input_width * input_height * 4u};
  out.buffer.resize(size_t{out.frame_size} * 2);
  spdlog::info("FFmpeg video encoder started: {}x{} (input) -> {}x{} (output) @ {}fps -> {}", input_width,
               input_height, output_width, output_height, frame_rate, output_path);
  return out;
}

Status ffmpeg_write_frame(FfmpegVideoEncoder& encoder, std::span<const uint8_t> frame) {
  if (frame.size() < encoder.frame_size) {
    return Error("Frame size mismatch: expected " + std::to_string(encoder.frame_size) + " bytes, got " +
                 std::to_string(frame.size()));
  }
  frame = frame.first(encoder.frame_size);
  if (encoder.buffer.size() - encoder.buffered < frame.size()) {
    Status written = write_buffered(encoder);
    if (!written) return write_failure(encoder, written.error());
  }
  if (frame.size() > encoder.buffer.size()) encoder.buffer.resize(frame.size());
  std::memcpy(encoder.buffer.data() + encoder.buffered, frame.data(), frame.size());
  encoder.buffered += frame.size();
  return ok();
}

Status finish_ffmpeg_encoder(FfmpegVideoEncoder encoder) {
  spdlog::info("Flushing and closing FFmpeg video stdin pipe...");
  PV_TRY_STATUS(write_buffered(encoder));
  encoder.child.close_stdin();
  spdlog::info("Waiting for FFmpeg video encoder to finish...");
  const auto started = std::chrono::steady_clock::now();
  PV_TRY(os::ExitStatus status, encoder.child.wait());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  spdlog::info("FFmpeg video finished in {:.2f}s", seconds);
  if (!status.success()) return Error("FFmpeg video exited with error: " + status.to_string());
  return ok();
}

}  // namespace pv::pal
