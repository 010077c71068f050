// Recordings of a headless Wayland desktop through the screen-cast portal and PipeWire, run inside the private
// desktop of run_in_wayland_session.sh: a display take of a Wayland-native window whose counter changes every
// frame, with the microphone hearing beeps through the desktop's sound server (PipeWire's PulseAudio service),
// an area take that crops it, and a window take where the portal offers none. Checked by decoding the
// finished raw.mp4 with the real ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <signal.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "capture/busy_take.h"
#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/screencast_tokens.h"
#include "common/recording_files.h"
#include "media/log_capture.h"
#include "media/media_test_util.h"
#include "os/process/process.h"
#include "wayland/counter_video.h"
#include "wayland/portal_take.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrameRate = 30;

std::string helper(const char* name) { return wayland_helper(name); }

class WaylandRecordTest : public ::testing::Test {
protected:
  void SetUp() override {
    unsetenv(capture::capture_backend_env);
    auto dir = os::make_private_temp_dir("pennyvale-wayland-it");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    auto window = TestWindowProcess::launch({helper("wayland_counter_surface")});
    ASSERT_TRUE(window) << "the Wayland test window did not show";
    window_ = std::make_unique<TestWindowProcess>(std::move(*window));
  }
  void TearDown() override {
    window_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
  std::unique_ptr<TestWindowProcess> window_;
};

// How far each beep of the take's sound lies from the moment it reached the microphone's sink, on the video's
// time line (media time 0 is the first frame's tick), in ms: + is sound early. Beeps whose head the stimulus's
// own stream lost to an underrun say nothing of the recorder and are left out.
std::vector<double> lip_sync_offsets_ms(const std::filesystem::path& video,
                                        const std::map<int, FlashBeepStimulus::Flash>& played,
                                        std::chrono::steady_clock::time_point media_zero, uint32_t frame_rate,
                                        std::vector<std::string>& notes) {
  const auto found = busy_take_detail::beeps(video);
  std::vector<double> offsets;
  for (const auto& [k, beep] : played) {
    const auto heard = busy_take_detail::hear_beep(found, beep.played_ns, media_zero, frame_rate);
    if (heard.outcome == busy_take_detail::HeardBeep::Outcome::missing) {
      notes.push_back("beep " + std::to_string(k) + " at " + std::to_string(heard.scheduled_s) +
                      " s is not in the sound");
    } else if (heard.outcome == busy_take_detail::HeardBeep::Outcome::heard) {
      offsets.push_back(heard.offset_ms);
    }
  }
  return offsets;
}

TEST_F(WaylandRecordTest, ADisplayTakeRecordsTheChangingWindowAtTheAskedRateWithItsSoundInSync) {
  ASSERT_EQ(capture::choose_capture_backend(desktop::DisplayTarget{1}, std::nullopt), capture::CaptureBackend::portal);
  // Beeps alone (no window: there is no X display), into the sink the microphone hears, the last well before
  // the take ends.
  constexpr int kBeeps = 8;
  auto beeps = FlashBeepStimulus::open(helper("av_sync_stimulus"), 0, 0, 0, 0, "micfeed", kBeeps);
  ASSERT_TRUE(beeps) << "the beep stimulus did not start";
  LogCapture log;
  capture::CaptureConfig config =
      capture_config(dir_, desktop::DisplayTarget{1}, kOutputWidth, kOutputHeight, kFrameRate);
  config.mic_enabled = true;
  Recording recording(std::move(config));
  const auto failed = first_frame_or_failure(recording, 60s);
  ASSERT_FALSE(failed) << *failed << "\n" << log_text(log);
  const auto first = *recording.first_frame_at();
  ASSERT_TRUE(beeps->start());
  std::this_thread::sleep_until(first + 10s);
  const auto stop_at = std::chrono::steady_clock::now();
  auto outcome = recording.stop();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  ASSERT_TRUE(beeps->wait_done(10s)) << "the stimulus did not finish its beeps";

  const auto media_zero = recording.shared().first_frame.media_zero();
  ASSERT_TRUE(media_zero);
  std::vector<std::string> notes;
  const std::vector<double> offsets =
      lip_sync_offsets_ms(outcome->final_path, beeps->flashes(), *media_zero, kFrameRate, notes);
  for (const std::string& note : notes) ADD_FAILURE() << note;
  EXPECT_GE(offsets.size(), static_cast<size_t>(kBeeps - 1)) << "nearly every beep must be heard whole";
  for (double offset : offsets) {
    EXPECT_GE(offset, kLipSyncLateMs) << "the sound lags the picture";
    EXPECT_LE(offset, kLipSyncEarlyMs) << "the sound runs ahead of the picture";
  }
  std::printf("lip sync over %zu beeps (ms, + is sound early):", offsets.size());
  for (double offset : offsets) std::printf(" %+.1f", offset);
  std::printf("\n");
  EXPECT_TRUE(log.contains("info Screen capture backend: Wayland screen-cast portal (PipeWire)"));
  // wlroots' portal draws the pointer into the picture; it has no metadata mode, so the take has no pointer
  // samples for the editor to draw a second pointer from.
  EXPECT_EQ(log.count_containing("pointer embedded"), 1u);
  EXPECT_TRUE(recording.events().empty()) << recording.events().size() << " pointer samples";

  const std::filesystem::path video = outcome->final_path;
  auto fields = probe_video(video, true);
  EXPECT_EQ(fields["width"], std::to_string(kOutputWidth));
  EXPECT_EQ(fields["height"], std::to_string(kOutputHeight));
  EXPECT_EQ(fields["r_frame_rate"], "30/1");
  const double taken = std::chrono::duration<double>(stop_at - first).count();
  const double duration = std::stod(fields["duration"]);
  EXPECT_NEAR(duration, taken, 0.25) << "the video's time must be the take's time";
  const long frames = std::stol(fields["nb_read_frames"]);
  EXPECT_GE(frames, static_cast<long>(taken * kFrameRate * 0.95)) << "ticks were lost";

  const auto counters = counters_of(video);
  ASSERT_EQ(static_cast<long>(counters.size()), frames);
  std::vector<uint32_t> read;
  for (const auto& c : counters) {
    if (c) read.push_back(*c);
  }
  EXPECT_GE(read.size(), counters.size() * 98 / 100) << "the counter must be legible in nearly every frame";
  ASSERT_GE(read.size(), 200u);
  size_t changed = 0, same_run = 0, longest_same_run = 0;
  for (size_t i = 1; i < read.size(); ++i) {
    EXPECT_GE(read[i], read[i - 1]) << "frame " << i << " shows an older picture than the one before it";
    same_run = read[i] != read[i - 1] ? 0 : same_run + 1;
    longest_same_run = std::max(longest_same_run, same_run);
    if (read[i] != read[i - 1]) ++changed;
  }
  // The window redraws at the output's 60 Hz, so every 30 fps frame should show a new picture. Measured here:
  // 95-100 % of them; on a machine loaded by other work the window itself misses a redraw now and then, but
  // never for long.
  EXPECT_GE(changed, (read.size() - 1) * 90 / 100) << "the picture must change at the asked rate";
  // Printed, not judged: on this machine under other work a stretch of up to 13 frames was seen once in a
  // dozen runs, and the video alone cannot tell whether the window, the compositor or the portal paused.
  std::printf("longest still stretch: %zu frames; %zu of %zu frames new\n", longest_same_run + 1, changed,
              read.size() - 1);
  // The window's clock runs with the video's: over the take, the counter advances by the video's length.
  const double shown_seconds = (read.back() - read.front()) / 100.0;
  const double video_seconds = duration - 1.0 / kFrameRate;  // from the first frame's time to the last one's
  EXPECT_NEAR(shown_seconds, video_seconds, 0.03 * video_seconds + 0.1);
  std::vector<uint32_t> steps;
  for (size_t i = 1; i < read.size(); ++i) steps.push_back(read[i] - read[i - 1]);
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
  const uint32_t median_step = steps[steps.size() / 2];
  EXPECT_GE(median_step, 2u);  // 100 / 30 hundredths of a second a frame
  EXPECT_LE(median_step, 5u);
}

TEST_F(WaylandRecordTest, AnAreaTakeCropsTheMonitorAndKeepsThePermission) {
  const auto token_file = capture::screencast_token_file(os::screencast::SourceKind::monitor);
  std::filesystem::remove(token_file);  // kept by an earlier take: this one starts from no permission
  for (int take = 0; take < 2; ++take) {
    SCOPED_TRACE(take);
    LogCapture log;
    // The counter band's corner of the output, in points (the headless output's scale is 1).
    std::filesystem::create_directories(dir_ / std::to_string(take));
    Recording recording(
        capture_config(dir_ / std::to_string(take), desktop::AreaTarget{0, 0, 560, 128, 1}, 560, 128, kFrameRate));
    const auto failed = first_frame_or_failure(recording, 60s);
    ASSERT_FALSE(failed) << *failed << "\n" << log_text(log);
    ASSERT_TRUE(recording.wait_frames(45, 2s));
    auto outcome = recording.stop();
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    auto fields = probe_video(outcome->final_path);
    EXPECT_EQ(fields["width"], "560");
    EXPECT_EQ(fields["height"], "128");
    const auto counters = counters_of(outcome->final_path);
    ASSERT_FALSE(counters.empty());
    EXPECT_TRUE(counters.back().has_value()) << "the crop must hold the window's counter at its corner";
    // The first take kept the portal's restore token; the second was granted from it without asking.
    EXPECT_TRUE(std::filesystem::exists(token_file));
    EXPECT_EQ(log.count_containing("(permission restored)"), take == 0 ? 0u : 1u);
  }
}

TEST_F(WaylandRecordTest, AWindowTakeSaysWhenThePortalCannotShareWindows) {
  Recording recording(
      capture_config(dir_, desktop::WindowTarget{"Counter surface", "", "", 1, 0, 0, kOutputWidth, kOutputHeight},
                     kOutputWidth, kOutputHeight, kFrameRate));
  const auto failed = first_frame_or_failure(recording, 30s);
  if (!failed) {
    // A portal that shares windows: the window fills the output, so its counter is at the corner.
    ASSERT_TRUE(recording.wait_frames(30, 1s));
    auto outcome = recording.stop();
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    const auto counters = counters_of(outcome->final_path);
    ASSERT_FALSE(counters.empty());
    EXPECT_TRUE(counters.back().has_value());
    return;
  }
  EXPECT_NE(failed->find("This desktop's screen-cast portal cannot share a window"), std::string::npos) << *failed;
}

// Runs last: it stops the desktop's portal back end, which no later take could do without.
TEST_F(WaylandRecordTest, AStreamWhoseSourceGoesAwayFailsTheTakeAndKeepsItsFrames) {
  int portal_backend = 0;
  std::istringstream words(std::getenv("PV_WAYLAND_PIDS") ? std::getenv("PV_WAYLAND_PIDS") : "");
  for (std::string word; words >> word;) {
    if (word.rfind("portal_backend=", 0) == 0) portal_backend = std::stoi(word.substr(15));
  }
  ASSERT_GT(portal_backend, 0) << "the desktop names its portal back end";
  Recording recording(capture_config(dir_, desktop::DisplayTarget{1}, kOutputWidth, kOutputHeight, kFrameRate));
  const auto failed = first_frame_or_failure(recording, 60s);
  ASSERT_FALSE(failed) << *failed;
  ASSERT_TRUE(recording.wait_frames(45, 1500ms));
  // As when the user stops sharing: the stream's producer goes away.
  ASSERT_EQ(kill(portal_backend, SIGTERM), 0);
  EXPECT_TRUE(recording.wait_failure(20s)) << "the end of the stream must fail the take while it runs";
  auto outcome = recording.stop();
  ASSERT_FALSE(outcome);
  EXPECT_NE(outcome.error().to_string().find("Screen capture ended: The screen-cast stream"), std::string::npos)
      << outcome.error().to_string();
  // The frames written until then are finished into a file that plays, with the window's counter in them.
  const std::filesystem::path kept = dir_ / recording_files::final_video;
  ASSERT_TRUE(std::filesystem::exists(kept));
  const auto counters = counters_of(kept);
  EXPECT_GE(counters.size(), 45u);
  ASSERT_FALSE(counters.empty());
  EXPECT_TRUE(counters.front().has_value());
}

}  // namespace
}  // namespace pv::testing
