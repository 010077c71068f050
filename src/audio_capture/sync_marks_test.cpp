#include "audio_capture/sync_marks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "audio_capture/audio_capture.h"
#include "audio_capture/audio_mux.h"
#include "common/recording_files.h"
#include "os/fs/fs.h"

namespace fs = std::filesystem;
using namespace pv::audio_capture;
namespace recording_files = pv::recording_files;
using namespace std::chrono_literals;

namespace {

class SyncMarks : public ::testing::Test {
protected:
  void SetUp() override { dir_ = pv::os::make_private_temp_dir("pv-sync-marks").value(); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SyncMarks, EachMarkReadsBackToTheNanosecond) {
  const SteadyTime video = SteadyTime(123'456'789'012ns);
  const SteadyTime audio = video - 412'345'678ns;
  ASSERT_TRUE(write_sync_mark(dir_, video_start_mark, video));
  ASSERT_TRUE(write_sync_mark(dir_, recording_files::microphone_audio, audio));
  EXPECT_EQ(read_sync_mark(dir_, video_start_mark), video);
  EXPECT_EQ(read_sync_mark(dir_, recording_files::microphone_audio), audio);
  EXPECT_EQ(read_sync_mark(dir_, recording_files::system_audio), std::nullopt);
  ASSERT_TRUE(write_sync_value(dir_, frame_rate_mark, 60));
  EXPECT_EQ(read_sync_value(dir_, frame_rate_mark), 60);
  EXPECT_EQ(read_sync_mark(dir_, video_start_mark), video);
}

TEST_F(SyncMarks, TheFirstWholeLineOfANameCounts) {
  std::ofstream(dir_ / recording_files::sync_marks) << "video 12x\nraw_audio.wav 500\nvideo 700\nvideo 900\nraw_";
  EXPECT_EQ(read_sync_mark(dir_, video_start_mark), SteadyTime(700ns));
  EXPECT_EQ(read_sync_mark(dir_, recording_files::microphone_audio), SteadyTime(500ns));
  EXPECT_EQ(read_sync_mark(fs::path(dir_ / "nowhere"), video_start_mark), std::nullopt);
}

// The stop lines a file up from the times in memory, a later start from the times on disk: the same lead.
TEST_F(SyncMarks, TheFirstSampleIsMarkedOnceAndGivesTheStopsLead) {
  std::vector<SteadyTime> marked;
  FirstSampleTime first([&](SteadyTime t) {
    marked.push_back(t);
    ASSERT_TRUE(write_sync_mark(dir_, recording_files::microphone_audio, t));
  });
  const SteadyTime media_zero = SteadyTime(50s);
  first.set_once(media_zero - 380ms);
  first.set_once(media_zero + 1s);
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(first.get(), media_zero - 380ms);
  auto on_disk = read_sync_mark(dir_, recording_files::microphone_audio);
  ASSERT_TRUE(on_disk);
  EXPECT_DOUBLE_EQ(audio_lead(*on_disk, media_zero, 30), audio_lead(*first.get(), media_zero, 30));
  // Half a frame at 30 fps and 15 ms later than captured.
  EXPECT_NEAR(audio_lead(*on_disk, media_zero, 30), -0.380 + 0.016666 + 0.015, 1e-6);
}

}  // namespace
