#pragma once
// The files of a recording folder, named once for every layer that writes or reads them.

#include <string>
#include <string_view>

namespace pv::recording_files {

inline constexpr const char* final_video = "raw.mp4";          // the finished recording, video and audio
inline constexpr const char* capture_video = "raw_video.mp4";  // the video while it is recorded
inline constexpr const char* muxed_video = "raw_muxed.mp4";    // the mux's output before it becomes raw.mp4
inline constexpr const char* events_db = "events.db";
// When the take's video and audio files began, kept while it runs (audio_capture/sync_marks.h).
inline constexpr const char* sync_marks = "sync_marks.txt";
inline constexpr const char* system_audio = "raw_system_audio.wav";
inline constexpr const char* microphone_audio = "raw_audio.wav";
// The microphone as AAC, which the transcription takes first when a folder has it.
inline constexpr const char* microphone_audio_aac = "raw_audio.m4a";
inline constexpr const char* camera_layout = "camera_recording.json";
inline constexpr const char* camera_video_stem = "raw_camera";  // followed by "." and the container

// The camera's recording in the given container ("mp4" or "webm"): "raw_camera.mp4".
inline std::string camera_video(std::string_view container) {
  return std::string(camera_video_stem) + "." + std::string(container);
}

}  // namespace pv::recording_files
