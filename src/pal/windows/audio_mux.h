#pragma once
// Finishes a recording: joins its audio threads and lets the ffmpeg tool copy the video stream and encode the
// audio into the folder's raw.mp4, an ordinary MP4 with its index at the front. The video is never lost: an
// audio source that failed during the recording costs only its audio (a warning), audio shorter than the video
// is padded with silence rather than cutting the video, and raw_video.mp4 is deleted only once the muxed file
// is known to hold the video.
//
// Threads: runs once on the recording's video capture thread, after the encoder has finished and the stop flag
// was set; it blocks while the audio threads are joined and while the tool runs.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "pal/windows/audio_capture.h"

namespace pv::pal {

inline constexpr const char* final_video_name = "raw.mp4";
inline constexpr const char* muxed_video_name = "raw_muxed.mp4";

struct MuxOutcome {
  std::filesystem::path final_path;   // raw.mp4
  std::vector<std::string> warnings;  // what was lost on the way (an audio source), for the caller to show
};

Result<MuxOutcome> mux_recording_audio(const std::filesystem::path& video_path,
                                       const std::filesystem::path& output_dir, std::optional<AudioCapture> capture);

// A WAV file counts as audio when its header can be read and at least one whole sample frame follows it.
bool wav_counts_as_audio(const std::filesystem::path& path);

// The tool's arguments (without the program). Both sources: input 1 is always the microphone, input 2 the
// system audio. The audio is padded with silence and -shortest then ends the file with the video.
std::vector<std::string> dual_audio_mux_arguments(const std::filesystem::path& video, const std::filesystem::path& mic,
                                                  const std::filesystem::path& system, const std::filesystem::path& out);
std::vector<std::string> single_audio_mux_arguments(const std::filesystem::path& video, const std::filesystem::path& wav,
                                                    const std::filesystem::path& out);
// Without audio: the video stream copied into an ordinary MP4 (the recording writes fragments while it runs).
std::vector<std::string> video_only_mux_arguments(const std::filesystem::path& video, const std::filesystem::path& out);

// How long one tool run may take: it only copies the video, so even a long recording finishes well inside
// this; a hung tool is killed instead of holding the recording's stop forever.
std::chrono::milliseconds mux_time_limit(uint64_t input_bytes);

}  // namespace pv::pal
