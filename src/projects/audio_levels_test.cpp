#include "projects/audio_levels.h"

#include "os/process/process.h"
#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

class AudioLevelsTest : public testing::ProjectsFixture {
protected:
  fs::path make_project(const std::string& name) {
    fs::path folder = default_root_ / name;
    fs::create_directories(folder);
    return folder;
  }
  // Four seconds of picture; with `sound`, a full-scale-halved tone for the first two seconds, then silence.
  static void make_recording(const fs::path& file, bool sound) {
    std::vector<std::string> args{
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
        "-y",     "-f",           "lavfi",     "-i",    "testsrc=size=160x90:rate=10:duration=4"};
    if (sound) {
      args.insert(args.end(),
                  {"-f", "lavfi", "-i", "aevalsrc='0.5*sin(2*PI*440*t)*lt(t,2)':s=48000:d=4", "-c:a", "aac"});
    }
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", file.string()});
    auto made = os::run(args);
    ASSERT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());
  }
};

TEST_F(AudioLevelsTest, PeaksFollowTheRecordedSound) {
  fs::path folder = make_project("p1");
  make_recording(folder / "raw.mp4", true);
  auto levels = render_audio_levels(folder);
  ASSERT_TRUE(levels) << levels.error().to_string();
  ASSERT_EQ(levels->size(), audio_level_count);
  // The tone's half peaks near 0.5 and the silent half near 0, away from the half second around the stop
  // and the start (the encoder spreads an abrupt change a little).
  const size_t margin = audio_level_count / 8;
  for (size_t i = margin; i < audio_level_count / 2 - margin; ++i) EXPECT_NEAR((*levels)[i], 0.5, 0.1) << "span " << i;
  for (size_t i = audio_level_count / 2 + margin; i < audio_level_count; ++i)
    EXPECT_LT((*levels)[i], 0.02) << "span " << i;
}

TEST_F(AudioLevelsTest, ARecordingWithoutSoundHasNoLevelsAndFailuresAreNamed) {
  fs::path folder = make_project("silent");
  make_recording(folder / "raw.mp4", false);
  auto none = render_audio_levels(folder);
  ASSERT_TRUE(none) << none.error().to_string();
  EXPECT_TRUE(none->empty());
  auto unstartable = render_audio_levels(folder, fs::path("/nonexistent/ffmpeg"));
  EXPECT_FALSE(unstartable);
  auto failing = render_audio_levels(folder, fs::path("/bin/false"));
  ASSERT_FALSE(failing);
  EXPECT_NE(failing.error().to_string().find("ffmpeg exited with"), std::string::npos) << failing.error().to_string();
}

TEST(AudioLevels, SpansSplitTheSamplesEvenly) {
  // Samples 0, 1000, -2000, 3000, -4000 (little endian) in at most three spans; never more spans than samples.
  std::string bytes;
  for (int16_t v : {0, 1000, -2000, 3000, -4000}) bytes.append(reinterpret_cast<const char*>(&v), 2);
  auto three = peak_levels(bytes, 3);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_DOUBLE_EQ(three[0], 0.0);
  EXPECT_DOUBLE_EQ(three[1], 2000 / 32768.0);
  EXPECT_DOUBLE_EQ(three[2], 4000 / 32768.0);
  EXPECT_EQ(peak_levels(bytes, 10).size(), 5u);
  EXPECT_TRUE(peak_levels("", 10).empty());
}

}  // namespace
}  // namespace pv::projects
