#include "projects/take_recovery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "audio_capture/sync_marks.h"
#include "common/recording_files.h"
#include "db/events_db.h"
#include "db/events_io.h"
#include "ffmpeg/ffmpeg_path.h"
#include "os/media/source_reader.h"
#include "os/process/process.h"
#include "projects/project_document.h"
#include "projects/project_library.h"
#include "projects/test_fixture.h"

namespace pv::projects {
namespace {

namespace fs = std::filesystem;

constexpr double take_seconds = 3.0;

void run_tool(std::vector<std::string> args) {
  args.insert(args.begin(), ffmpeg::ffmpeg_path().string());
  auto out = os::run(args);
  ASSERT_TRUE(out) << out.error().to_string();
  ASSERT_TRUE(out->status.success()) << out->stderr_text;
}

// When the sound of a video file first rises above a quiet level, in seconds from its start.
std::optional<double> sound_onset_s(const fs::path& video) {
  constexpr int rate = 48000;
  constexpr float quiet = 0.1f;
  const fs::path samples = video.parent_path() / "onset.f32";
  auto out = os::run({ffmpeg::ffmpeg_path().string(), "-y", "-v", "error", "-i", video.string(), "-map", "0:a:0", "-ac",
                      "1", "-ar", std::to_string(rate), "-f", "f32le", samples.string()});
  if (!out || !out->status.success()) return std::nullopt;
  std::ifstream in(samples, std::ios::binary);
  float value = 0;
  for (size_t i = 0; in.read(reinterpret_cast<char*>(&value), sizeof value); ++i) {
    if (std::abs(value) > quiet) return static_cast<double>(i) / rate;
  }
  return std::nullopt;
}

// What the recording's threads leave when the program is killed during a take: the video in fragments with
// its last fragment cut short, a microphone WAV whose header was never patched, an events store without its
// session row, and the document still saying "recording".
class StrandedTake : public testing::ProjectsFixture {
protected:
  fs::path killed_take(const std::string& name) {
    const fs::path folder = default_root_ / name;
    fs::create_directories(folder);
    write(folder / project_file_name, document_text(name, 5000, "recording", true));
    run_tool({"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-t", std::to_string(take_seconds),
              "-c:v", "libx264", "-g", "15", "-pix_fmt", "yuv420p", "-movflags",
              "frag_keyframe+empty_moov+default_base_moof", (folder / recording_files::capture_video).string()});
    const fs::path video = folder / recording_files::capture_video;
    fs::resize_file(video, fs::file_size(video) * 9 / 10);
    run_tool({"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "pcm_f32le",
              (folder / recording_files::microphone_audio).string()});
    auto store = db::open_events_db(folder / recording_files::events_db);
    EXPECT_TRUE(store) << store.error().to_string();
    return folder;
  }
};

TEST_F(StrandedTake, AKilledTakeBecomesAnOpenableProject) {
  const fs::path folder = killed_take("project-1");
  write(folder / "project.json.tmp", "");  // a document write the full disk cut short
  auto recovered = recover_stranded_takes(env_);
  ASSERT_EQ(recovered.size(), 1u);
  EXPECT_TRUE(recovered[0].recovered) << recovered[0].failure;
  EXPECT_FALSE(fs::exists(folder / "project.json.tmp"));

  // raw.mp4 as the stop makes it: the video with the microphone's audio.
  auto media = os::media::summarize_streams((folder / recording_files::final_video).string());
  ASSERT_TRUE(media) << media.error().to_string();
  EXPECT_EQ(media->video_streams, 1);
  EXPECT_EQ(media->audio_streams, 1);
  EXPECT_FALSE(fs::exists(folder / recording_files::capture_video));

  // The session row, from the video.
  auto store = db::open_events_db(folder / recording_files::events_db, db::OpenMode::read_only);
  ASSERT_TRUE(store);
  auto session = db::read_session_metadata(**store);
  ASSERT_TRUE(session) << session.error().to_string();
  EXPECT_EQ(session->screen_width, 320u);
  EXPECT_EQ(session->screen_height, 240u);
  EXPECT_EQ(session->frame_rate, 30u);
  ASSERT_TRUE(session->precise_duration);
  EXPECT_GT(*session->precise_duration, 1.0);  // the cut fragment is lost, the rest is kept
  EXPECT_LE(*session->precise_duration, take_seconds + 0.1);
  EXPECT_NEAR(*session->precise_duration, media->video_seconds, 0.05);

  auto document = read_project_document(folder);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->status, ProjectStatus::editing);
  EXPECT_EQ(document->recovered_at_ms, now_);
  EXPECT_DOUBLE_EQ(document->duration_seconds, *session->precise_duration);

  auto list = list_projects(env_);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_TRUE((*list)[0].can_open);
  EXPECT_TRUE((*list)[0].recovered);
  EXPECT_FALSE((*list)[0].problem);
  auto offered = get_recovery_project(env_);
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ((*offered)->path, folder.string());
  EXPECT_TRUE(recover_stranded_takes(env_).empty());  // nothing left to do
}

TEST_F(StrandedTake, WhatCannotBeSavedSaysWhyAndIsLeftAlone) {
  struct Case {
    const char* name;
    const char* broken_file;  // replaced by random bytes
    const char* failure_start;
  } cases[] = {
      {"project-video", recording_files::capture_video, "raw_video.mp4 cannot be played: "},
      {"project-events", recording_files::events_db, "events.db cannot be written: "},
  };
  std::mt19937 bytes(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = killed_take(c.name);
    std::string noise(64 * 1024, '\0');
    for (char& b : noise) b = static_cast<char>(bytes());
    fs::remove(folder / c.broken_file);
    write(folder / c.broken_file, noise);
    TakeRecovery outcome = recover_take(env_, folder);
    EXPECT_FALSE(outcome.recovered);
    EXPECT_EQ(outcome.failure.rfind(c.failure_start, 0), 0u) << outcome.failure;
    EXPECT_EQ(read(folder / c.broken_file), noise);
    auto document = read_project_document(folder);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->status, ProjectStatus::recording);
    EXPECT_EQ(document->recovery_failure, outcome.failure);
  }
  auto list = list_projects(env_);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  for (const auto& summary : *list) {
    ASSERT_TRUE(summary.problem);
    EXPECT_EQ(summary.problem->rfind("The recording could not be recovered: ", 0), 0u) << *summary.problem;
  }
}

TEST_F(StrandedTake, ARunningTakeIsNotTouched) {
  const fs::path folder = killed_take("project-running");
  running_ = folder;
  EXPECT_TRUE(recover_stranded_takes(env_).empty());
  EXPECT_TRUE(fs::exists(folder / recording_files::capture_video));
  EXPECT_FALSE(fs::exists(folder / recording_files::final_video));
}

// A beep whose time in the microphone's file is known lands in raw.mp4 where the stop would have put it: moved
// by the time between the file's first sample and the video's first frame, plus the presentation delay.
TEST_F(StrandedTake, TheRecoveredSoundKeepsItsPlaceAgainstThePicture) {
  constexpr double beep_in_file_s = 1.0;
  constexpr double delay_at_30fps_s = 1.0 / 60 + 0.015;
  constexpr double delay_at_60fps_s = 1.0 / 120 + 0.015;
  struct Case {
    const char* name;
    std::optional<std::chrono::milliseconds> audio_after_video;  // nullopt: the take kept no start times
    int kept_frame_rate;                                         // 0: none kept, the file's own (30) counts
    double beep_at_s;
  } cases[] = {
      {"project-no-marks", std::nullopt, 0, beep_in_file_s},
      {"project-audio-first", std::chrono::milliseconds(-400), 30, beep_in_file_s - 0.400 + delay_at_30fps_s},
      {"project-audio-later", std::chrono::milliseconds(250), 0, beep_in_file_s + 0.250 + delay_at_30fps_s},
      {"project-at-60fps", std::chrono::milliseconds(-400), 60, beep_in_file_s - 0.400 + delay_at_60fps_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = killed_take(c.name);
    run_tool({"-y", "-v", "error", "-f", "lavfi", "-i",
              "aevalsrc='if(between(t,1,1.1),0.5*sin(2*PI*1000*t),0)':s=48000:d=3.5", "-c:a", "pcm_f32le",
              (folder / recording_files::microphone_audio).string()});
    if (c.kept_frame_rate) {
      ASSERT_TRUE(audio_capture::write_sync_value(folder, audio_capture::frame_rate_mark, c.kept_frame_rate));
    }
    if (c.audio_after_video) {
      const audio_capture::SteadyTime video_start(std::chrono::seconds(5000));
      ASSERT_TRUE(audio_capture::write_sync_mark(folder, audio_capture::video_start_mark, video_start));
      ASSERT_TRUE(audio_capture::write_sync_mark(folder, recording_files::microphone_audio,
                                                 video_start + *c.audio_after_video));
    }
    TakeRecovery outcome = recover_take(env_, folder);
    ASSERT_TRUE(outcome.recovered) << outcome.failure;
    auto onset = sound_onset_s(folder / recording_files::final_video);
    ASSERT_TRUE(onset);
    EXPECT_NEAR(*onset, c.beep_at_s, 0.004);
  }
}

TEST_F(StrandedTake, ADamagedDocumentIsRebuiltFromTheMediaAndOpens) {
  struct Case {
    const char* name;
    bool finished;  // the stop had made raw.mp4 and the session row; otherwise the take was cut off
  } cases[] = {{"project-1700000000123", true}, {"project-1700000000456-2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = killed_take(c.name);
    if (c.finished) {
      ASSERT_TRUE(recover_take(env_, folder).recovered);
    }
    const std::string torn = "{\"schema_version\": 1, \"id\": ";
    write(folder / project_file_name, torn);

    auto before = list_projects(env_);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 1u);
    EXPECT_TRUE((*before)[0].can_recover);
    EXPECT_FALSE((*before)[0].can_open);

    auto listed = recover_damaged_project_listed(env_, folder);
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_EQ(listed->path, folder.string());
    EXPECT_TRUE(listed->can_open);
    EXPECT_TRUE(listed->recovered);
    EXPECT_FALSE(listed->problem);
    EXPECT_FALSE(listed->can_recover);
    EXPECT_EQ(listed->id, c.name);
    EXPECT_GT(listed->duration_seconds, 1.0);
    EXPECT_EQ(read(folder / "project.json.damaged"), torn);  // kept for whoever wants to look

    auto document = read_project_document(folder);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->status, ProjectStatus::editing);
    EXPECT_EQ(document->created_at_ms, c.finished ? 1700000000123 : 1700000000456);
    EXPECT_EQ(document->name, default_project_name(document->created_at_ms));
    auto media = os::media::summarize_streams((folder / recording_files::final_video).string());
    ASSERT_TRUE(media);
    EXPECT_EQ(media->audio_streams, 1);
    fs::remove_all(folder);
  }
}

TEST_F(StrandedTake, ADamagedDocumentWithoutAPlayableVideoIsLeftAsItIs) {
  const fs::path folder = killed_take("project-novideo");
  const std::string torn = "not json";
  write(folder / project_file_name, torn);
  fs::remove(folder / recording_files::capture_video);
  write(folder / recording_files::capture_video, "not a video");
  auto list = list_projects(env_);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_FALSE((*list)[0].can_recover);
  auto listed = recover_damaged_project_listed(env_, folder);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().to_string(), "The project could not be recovered: no video of the take can be played");
  EXPECT_EQ(read(folder / project_file_name), torn);
  EXPECT_FALSE(fs::exists(folder / "project.json.damaged"));
  // A whole document is not replaced.
  write(default_root_ / "project-whole" / project_file_name, document_text("project-whole", 1));
  auto whole = recover_damaged_project(env_, default_root_ / "project-whole");
  EXPECT_FALSE(whole.recovered);
  EXPECT_EQ(read(default_root_ / "project-whole" / project_file_name), document_text("project-whole", 1));
}

TEST_F(StrandedTake, DamagedAndIncompleteProjectsAreListedNotOpenable) {
  write(default_root_ / "project-torn" / project_file_name, "{\"schema_version\": 1, \"id\": ");
  write(default_root_ / "project-torn" / recording_files::final_video, "video");
  write(default_root_ / "project-novideo" / project_file_name, document_text("project-novideo", 4000));
  write(default_root_ / "project-novideo" / recording_files::events_db, "db");
  fs::create_directories(default_root_ / "not-a-project");
  auto list = list_projects(env_);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  for (const auto& summary : *list) {
    SCOPED_TRACE(summary.path);
    EXPECT_FALSE(summary.can_open);
    ASSERT_TRUE(summary.problem);
    if (summary.id == "project-torn") {
      EXPECT_EQ(summary.problem->rfind("project.json is damaged: ", 0), 0u) << *summary.problem;
    } else {
      EXPECT_EQ(summary.id, "project-novideo");
      EXPECT_EQ(*summary.problem, "raw.mp4 is missing");
    }
  }
}

}  // namespace
}  // namespace pv::projects
