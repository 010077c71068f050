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

#include "audio_capture/audio_capture.h"
#include "common/error.h"
#include "common/recording_files.h"

namespace pv::audio_capture {

inline constexpr const char* final_video_name = recording_files::final_video;
inline constexpr const char* muxed_video_name = recording_files::muxed_video;

struct MuxOutcome {
  std::filesystem::path final_path;   // raw.mp4
  std::vector<std::string> warnings;  // what was lost on the way (an audio source), for the caller to show
};

// When the video's frames were taken: frame i at media_zero + i / frame_rate.
struct VideoTiming {
  std::optional<std::chrono::steady_clock::time_point> media_zero;  // nullopt: unknown, the audio is not moved
  uint32_t frame_rate = 30;
};

// Each audio file is shifted so that its first sample lands at the media time it was captured at, plus the
// presentation delay below.
Result<MuxOutcome> mux_recording_audio(const std::filesystem::path& video_path, const std::filesystem::path& output_dir,
                                       std::optional<AudioCapture> capture, VideoTiming video = {});

// The same mux for a take whose program ended before its stop (it was killed): the capture threads are gone,
// and each audio file is lined up from the moments the take kept on disk (sync_marks.h), as the stop would
// have lined it up from the same moments in memory; `frame_rate` is the rate the take was recorded at (kept
// beside the moments). A file without its marks is not moved.
Result<MuxOutcome> mux_stranded_take_audio(const std::filesystem::path& video_path,
                                           const std::filesystem::path& output_dir, uint32_t frame_rate);

// How much later than it was captured the audio is placed. A change on the screen shows only in the first
// frame taken after it, on average half a frame late and at worst a whole frame; sound played at that moment
// would lead the picture by as much. Lip sync tolerates sound 45 ms late but only 15 ms early, so the sound
// waits for half a frame plus 15 ms: the frame sampling's spread then sits in the middle of that window
// (at 30 fps sound arrives between 32 ms late and 2 ms early, at 60 fps between 23 and 7 ms late).
std::chrono::microseconds audio_presentation_delay(uint32_t frame_rate);

// The start of an audio file against the video's media time 0, in seconds: negative when the audio began
// first (its head is cut), positive when it began later (silence goes in front).
using AudioLead = double;

// Where an audio file whose first sample was captured at `first_sample` starts against the video.
AudioLead audio_lead(std::chrono::steady_clock::time_point first_sample,
                     std::chrono::steady_clock::time_point media_zero, uint32_t frame_rate);

// The filter steps (comma-separated, or empty) that line an audio input up with the video.
std::string audio_alignment_filter(AudioLead starts_at);

// A WAV file counts as audio when its header can be read and at least one whole sample frame follows it.
bool wav_counts_as_audio(const std::filesystem::path& path);

// The tool's arguments (without the program). Both sources: input 1 is always the microphone, input 2 the
// system audio. The audio is padded with silence and -shortest then ends the file with the video.
std::vector<std::string> dual_audio_mux_arguments(const std::filesystem::path& video, const std::filesystem::path& mic,
                                                  const std::filesystem::path& system, const std::filesystem::path& out,
                                                  AudioLead mic_starts_at = 0, AudioLead system_starts_at = 0);
std::vector<std::string> single_audio_mux_arguments(const std::filesystem::path& video,
                                                    const std::filesystem::path& wav, const std::filesystem::path& out,
                                                    AudioLead starts_at = 0);
// Without audio: the video stream copied into an ordinary MP4 (the recording writes fragments while it runs).
std::vector<std::string> video_only_mux_arguments(const std::filesystem::path& video, const std::filesystem::path& out);

// How long one tool run may take: it only copies the video, so even a long recording finishes well inside
// this; a hung tool is killed instead of holding the recording's stop forever.
std::chrono::milliseconds mux_time_limit(uint64_t input_bytes);

}  // namespace pv::audio_capture
