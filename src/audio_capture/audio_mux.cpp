#include "audio_capture/audio_mux.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "audio_capture/sync_marks.h"
#include "ffmpeg/encoder_probe.h"
#include "ffmpeg/ffmpeg_path.h"
#include "os/fs/fs.h"
#include "os/media/source_reader.h"
#include "os/process/process.h"

namespace pv::audio_capture {
namespace {

namespace fs = std::filesystem;

// A muxed file whose video is shorter than the source's by more than this was cut, and is not trusted.
constexpr double allowed_video_shortfall_seconds = 0.5;

struct ToolRun {
  bool started = false;
  std::string start_error;
  bool succeeded = false;
  std::string failure;  // the tool's stderr, or why it was stopped
};

ToolRun run_tool(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  os::SpawnOptions options;
  options.argv.push_back(ffmpeg::ffmpeg_path().string());
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdin_mode = os::Stdio::null;
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  ToolRun run;
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) {
    run.start_error = child.error().to_string();
    return run;
  }
  run.started = true;
  auto ended = child->wait_for(limit);
  if (ended && ended->has_value()) {
    run.succeeded = (*ended)->success();
    run.failure = ffmpeg::lossy_utf8(child->stderr_text());
  } else {
    (void)child->kill();
    (void)child->wait();
    run.failure = "the tool did not finish within " + std::to_string(limit.count() / 1000) + " s and was stopped";
  }
  return run;
}

uint64_t file_size_or_zero(const fs::path& p) {
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  return ec ? 0 : size;
}

// Whether the muxed file holds the video, as long as the source's.
Status check_muxed_video(const fs::path& muxed, const fs::path& video) {
  PV_TRY(os::media::StreamSummary out, os::media::summarize_streams(muxed.string()));
  if (out.video_streams == 0) return Error("the muxed file has no video stream");
  auto in = os::media::summarize_streams(video.string());
  if (in && in->video_seconds > 0 && out.video_seconds + allowed_video_shortfall_seconds < in->video_seconds)
    return Error("the muxed video is shorter than the recording");
  return ok();
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

bool same_path(const fs::path& a, const fs::path& b) {
  auto x = a.lexically_normal(), y = b.lexically_normal();
  return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

// Runs one mux into raw_muxed.mp4, checks it and moves it over raw.mp4; the video file goes only after that.
Status mux_into_final(const std::vector<std::string>& args, const char* failure_text, const fs::path& video,
                      const fs::path& muxed, const fs::path& final_path) {
  uint64_t input = file_size_or_zero(video);
  ToolRun run = run_tool(args, mux_time_limit(input));
  if (!run.started) return Error(run.start_error);
  if (!run.succeeded) {
    remove_quietly(muxed);
    return Error(std::string(failure_text) + run.failure);
  }
  if (Status checked = check_muxed_video(muxed, video); !checked) {
    remove_quietly(muxed);
    return Error(std::string(failure_text) + checked.error().to_string());
  }
  PV_TRY_STATUS(os::replace_file(muxed, final_path));
  if (!same_path(video, final_path)) remove_quietly(video);
  return ok();
}

}  // namespace

std::chrono::milliseconds mux_time_limit(uint64_t input_bytes) {
  // Two minutes, plus one second per 10 MB: a copy at 10 MB/s, far below any disk's speed.
  return std::chrono::milliseconds(120'000 + input_bytes / 10'000);
}

bool wav_counts_as_audio(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char riff[12];
  if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return false;
  uint64_t size = file_size_or_zero(path);
  uint16_t block_align = 0;
  uint64_t at = 12;
  for (int chunks = 0; chunks < 16 && at + 8 <= size; ++chunks) {
    char head[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(head, 8)) return false;
    uint32_t chunk = static_cast<uint8_t>(head[4]) | static_cast<uint8_t>(head[5]) << 8 |
                     static_cast<uint8_t>(head[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(head[7])) << 24;
    if (std::memcmp(head, "fmt ", 4) == 0) {
      char fmt[14];
      if (chunk < 14 || !in.read(fmt, 14)) return false;
      block_align = static_cast<uint16_t>(static_cast<uint8_t>(fmt[12]) | static_cast<uint8_t>(fmt[13]) << 8);
    } else if (std::memcmp(head, "data", 4) == 0) {
      // The samples on disk count, whatever the size field says (it is patched only when the capture ends).
      return block_align > 0 && size - (at + 8) >= block_align;
    }
    at += 8 + chunk + (chunk % 2);
  }
  return false;
}

std::string audio_alignment_filter(AudioLead starts_at) {
  // Below a tenth of a millisecond (under five samples at 48 kHz) there is nothing to move.
  constexpr double negligible_s = 0.0001;
  if (std::abs(starts_at) < negligible_s) return "";
  if (starts_at < 0) return fmt::format("atrim=start={:.6f},asetpts=PTS-STARTPTS", -starts_at);
  return fmt::format("adelay=delays={:.3f}:all=1", starts_at * 1000.0);
}

namespace {
// Two filter chains one after the other; either may be empty.
std::string then(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return first + second;
  return first + "," + second;
}
}  // namespace

std::vector<std::string> dual_audio_mux_arguments(const fs::path& video, const fs::path& mic, const fs::path& system,
                                                  const fs::path& out, AudioLead mic_starts_at,
                                                  AudioLead system_starts_at) {
  return {"-y",
          "-i",
          video.string(),
          "-i",
          mic.string(),
          "-i",
          system.string(),
          "-filter_complex",
          "[1:a]" + then("asetpts=PTS-STARTPTS", audio_alignment_filter(mic_starts_at)) + "[a1];[2:a]" +
              then("asetpts=PTS-STARTPTS", audio_alignment_filter(system_starts_at)) +
              "[a2];[a1][a2]amix=inputs=2:duration=longest:normalize=0,apad[a]",
          "-map",
          "0:v:0",
          "-map",
          "[a]",
          "-c:v",
          "copy",
          "-c:a",
          "aac",
          "-b:a",
          "192k",
          "-shortest",
          "-movflags",
          "+faststart",
          out.string()};
}

std::vector<std::string> single_audio_mux_arguments(const fs::path& video, const fs::path& wav, const fs::path& out,
                                                    AudioLead starts_at) {
  return {"-y",
          "-i",
          video.string(),
          "-i",
          wav.string(),
          "-map",
          "0:v:0",
          "-map",
          "1:a:0",
          "-af",
          then(audio_alignment_filter(starts_at), "apad"),
          "-c:v",
          "copy",
          "-c:a",
          "aac",
          "-b:a",
          "192k",
          "-shortest",
          "-movflags",
          "+faststart",
          out.string()};
}

std::vector<std::string> video_only_mux_arguments(const fs::path& video, const fs::path& out) {
  return {"-y", "-i", video.string(), "-map", "0:v:0", "-c:v", "copy", "-movflags", "+faststart", out.string()};
}

std::chrono::microseconds audio_presentation_delay(uint32_t frame_rate) {
  constexpr std::chrono::microseconds early_limit_margin{15'000};
  return std::chrono::microseconds(500'000 / frame_rate) + early_limit_margin;
}

AudioLead audio_lead(std::chrono::steady_clock::time_point first_sample,
                     std::chrono::steady_clock::time_point media_zero, uint32_t frame_rate) {
  return std::chrono::duration<double>(first_sample - media_zero + audio_presentation_delay(frame_rate)).count();
}

namespace {

AudioLead lead_of(const std::shared_ptr<const FirstSampleTime>& first_sample, const VideoTiming& video) {
  if (!first_sample || !video.media_zero) return 0;
  auto first = first_sample->get();
  if (!first) return 0;
  return audio_lead(*first, *video.media_zero, video.frame_rate);
}

// The files' leads against the video, worked out by the caller.
struct AudioLeads {
  AudioLead microphone = 0;
  AudioLead system_audio = 0;
};

// The mux of the folder's WAV files that hold audio into raw.mp4, each file moved by its lead.
Status mux_folder_audio(const fs::path& video_path, const fs::path& output_dir, AudioLeads leads);

}  // namespace

Result<MuxOutcome> mux_recording_audio(const fs::path& video_path, const fs::path& output_dir,
                                       std::optional<AudioCapture> capture, VideoTiming video) {
  MuxOutcome outcome;
  AudioLeads leads;
  if (capture) {
    if (capture->microphone) leads.microphone = lead_of(capture->microphone->first_sample(), video);
    if (capture->system_audio) leads.system_audio = lead_of(capture->system_audio->first_sample(), video);
  }
  if (capture) {
    if (Status joined = join_audio_capture(std::move(*capture)); !joined) {
      // The video and whatever audio was written still make the recording.
      std::string warning = "Audio capture failed during the recording: " + joined.error().to_string();
      spdlog::warn("{}", warning);
      outcome.warnings.push_back(std::move(warning));
    }
  }
  outcome.final_path = output_dir / final_video_name;
  PV_TRY_STATUS(mux_folder_audio(video_path, output_dir, leads));
  return outcome;
}

Result<MuxOutcome> mux_stranded_take_audio(const fs::path& video_path, const fs::path& output_dir,
                                           uint32_t frame_rate) {
  MuxOutcome outcome;
  AudioLeads leads;
  if (auto media_zero = read_sync_mark(output_dir, video_start_mark)) {
    auto lead = [&](const AudioSource& source) -> AudioLead {
      auto first = read_sync_mark(output_dir, source.file_name);
      return first ? audio_lead(*first, *media_zero, frame_rate) : 0;
    };
    leads.microphone = lead(microphone_source);
    leads.system_audio = lead(system_audio_source);
  } else {
    spdlog::warn("The take in {} kept no start times: its audio is placed at the start of the video",
                 output_dir.string());
  }
  outcome.final_path = output_dir / final_video_name;
  PV_TRY_STATUS(mux_folder_audio(video_path, output_dir, leads));
  return outcome;
}

namespace {

Status mux_folder_audio(const fs::path& video_path, const fs::path& output_dir, AudioLeads leads) {
  const AudioLead mic_lead = leads.microphone, system_lead = leads.system_audio;
  const fs::path final_path = output_dir / final_video_name;
  const fs::path mic = output_dir / microphone_source.file_name;
  const fs::path system = output_dir / system_audio_source.file_name;
  const fs::path muxed = output_dir / muxed_video_name;
  const bool mic_counts = wav_counts_as_audio(mic);
  const bool system_counts = wav_counts_as_audio(system);

  if (mic_counts && system_counts) {
    spdlog::info("Lining the audio up with the video: microphone starts at {:+.1f} ms, system audio at {:+.1f} ms",
                 mic_lead * 1000.0, system_lead * 1000.0);
    PV_TRY_STATUS(mux_into_final(dual_audio_mux_arguments(video_path, mic, system, muxed, mic_lead, system_lead),
                                 "failed to mux the microphone and system audio: ", video_path, muxed, final_path));
    return ok();
  }
  if (mic_counts || system_counts) {
    const AudioLead lead = mic_counts ? mic_lead : system_lead;
    spdlog::info("Lining the audio up with the video: it starts at {:+.1f} ms", lead * 1000.0);
    PV_TRY_STATUS(mux_into_final(single_audio_mux_arguments(video_path, mic_counts ? mic : system, muxed, lead),
                                 "failed to mux the audio: ", video_path, muxed, final_path));
    return ok();
  }
  // No audio: copy the video into an ordinary MP4. Should the tool fail, the recording's own file (playable,
  // in fragments) becomes raw.mp4 as it is.
  Status remuxed = mux_into_final(video_only_mux_arguments(video_path, muxed),
                                  "failed to finish the video: ", video_path, muxed, final_path);
  if (remuxed) return ok();
  spdlog::warn("Keeping the recorded video as it is: {}", remuxed.error().to_string());
  if (!same_path(video_path, final_path)) PV_TRY_STATUS(os::replace_file(video_path, final_path));
  return ok();
}

}  // namespace
}  // namespace pv::audio_capture
