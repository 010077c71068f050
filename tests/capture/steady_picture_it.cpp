// Long takes of a window whose picture changes every 20 ms, through the primary back end (display and area,
// and the display again beside as many busy processes as cores), read back frame by frame:
// every frame must show the window as it was at that frame's time, in every band (core X, XRender, small
// squares), from the first frame to the last. A capture that stops seeing changes, or sees only some of them,
// shows up as a still stretch or as a band that lags behind the others; a video whose frames drift from the
// clock shows up as a growing lag.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "capture/busy_machine.h"
#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/counter_code.h"
#include "capture/private_display.h"
#include "media/media_test_util.h"
#include "os/fs/fs.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

auto* const display_env = ::testing::AddGlobalTestEnvironment(new PrivateDisplay());

constexpr int kPeriodMs = 20;
constexpr uint32_t kFrameRate = 30;
constexpr int kWindowX = 600, kWindowY = 400;

// Long enough for the stalls users met (after 11 s and more); PV_STEADY_PICTURE_SECONDS sets another length.
std::chrono::seconds take_length() {
  const char* value = std::getenv("PV_STEADY_PICTURE_SECONDS");
  return std::chrono::seconds(value && *value ? std::atoi(value) : 25);
}

struct Case {
  const char* name;
  const char* backend;
  bool area;  // an area around the window, else the whole display
  bool busy;  // as many busy processes as cores run beside the take
};

// The counter of each band in each decoded frame (nothing where a band cannot be read).
struct Readings {
  std::vector<std::array<std::optional<uint32_t>, kCounterBandCount>> frames;
};

Readings read_frames(const std::filesystem::path& file, int origin_x, int origin_y) {
  const int w = kCounterWindowWidth, h = kCounterWindowHeight;
  auto out = os::run({"ffmpeg", "-v", "error", "-i", file.string(), "-vf",
                      "fps=30,crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(origin_x) +
                          ":" + std::to_string(origin_y) + ",format=gray",
                      "-f", "rawvideo", "-"});
  Readings readings;
  if (!out || !out->status.success()) return readings;
  const size_t frame_bytes = size_t{w} * h;
  const std::string& bytes = out->stdout_text;
  for (size_t at = 0; at + frame_bytes <= bytes.size(); at += frame_bytes) {
    std::vector<uint8_t> grey(bytes.begin() + static_cast<ptrdiff_t>(at),
                              bytes.begin() + static_cast<ptrdiff_t>(at + frame_bytes));
    auto& frame = readings.frames.emplace_back();
    for (int b = 0; b < kCounterBandCount; ++b) frame[b] = read_counter(grey, size_t{w}, 0, 0, kCounterBands[b]);
  }
  return readings;
}

class SteadyPictureTest : public BackendFolderTest<Case> {};

TEST_P(SteadyPictureTest, EveryFrameShowsTheWindowAsItWasAtItsTime) {
  auto window = TestWindowProcess::launch(
      {PV_COUNTER_WINDOW, std::to_string(kWindowX), std::to_string(kWindowY), std::to_string(kPeriodMs)});
  ASSERT_TRUE(window);
  // The area leaves 100 px around the window; the display is recorded at its own size.
  const int area_x = kWindowX - 100, area_y = kWindowY - 100;
  const uint32_t area_w = kCounterWindowWidth + 200, area_h = kCounterWindowHeight + 200;
  desktop::CaptureTarget target = desktop::DisplayTarget{1};
  uint32_t width = 1920, height = 1080;
  int origin_x = kWindowX, origin_y = kWindowY;
  if (GetParam().area) {
    target = desktop::AreaTarget{area_x, area_y, area_w, area_h, 1};
    width = area_w;
    height = area_h;
    origin_x = 100;
    origin_y = 100;
  }
  std::optional<BusyMachine> busy;
  if (GetParam().busy) {
    busy.emplace();
    ASSERT_TRUE(busy->running()) << "stress-ng did not start";
  }
  Recording recording(capture_config(dir_, target, width, height, kFrameRate));
  ASSERT_TRUE(recording.wait_first_frame(10s));
  const auto first_at = *recording.first_frame_at();
  std::this_thread::sleep_for(take_length());
  const std::optional<uint64_t> counter_at_stop = window->colour_changes();
  const auto stop_at = std::chrono::steady_clock::now();
  auto outcome = recording.stop();
  const auto stopped_at = std::chrono::steady_clock::now();
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  ASSERT_TRUE(counter_at_stop);
  busy.reset();

  // The counts the metadata's shares come from: the file holds a frame for every tick but the dropped ones.
  const RecordingShared& shared = recording.shared();
  EXPECT_EQ(shared.take_ticks.load(), recording.frames());
  const auto stored = probe_video(outcome->final_path, true);
  EXPECT_EQ(std::stoull(stored.at("nb_read_frames")) + shared.dropped_frames.load(), recording.frames());
  std::printf("%s: %llu frames, %.1f %% dropped, %.1f %% repeated\n", GetParam().name,
              static_cast<unsigned long long>(recording.frames()),
              100.0 * static_cast<double>(shared.dropped_frames.load()) / static_cast<double>(recording.frames()),
              100.0 * static_cast<double>(shared.repeated_frames.load()) / static_cast<double>(recording.frames()));

  const Readings readings = read_frames(outcome->final_path, origin_x, origin_y);
  const size_t frames = readings.frames.size();
  const double wall = std::chrono::duration<double>(stop_at - first_at).count();
  const double wall_to_stopped = std::chrono::duration<double>(stopped_at - first_at).count();
  ASSERT_GT(frames, 0u);
  // The video lasts as long as the take, from its first frame to the stop: within one frame and 1 %.
  const double video = static_cast<double>(frames) / kFrameRate;
  const double tolerance = 1.0 / kFrameRate + 0.01 * wall;
  EXPECT_GE(video, wall - tolerance) << frames << " frames for " << wall << " s";
  EXPECT_LE(video, wall_to_stopped + tolerance) << frames << " frames for " << wall << " s";

  // Counter units per frame, and how far a frame may lag its time: the ticker writes the newest image it has,
  // which the layer grabbed a frame or two before; on a busy machine the window itself may draw late, so a
  // second is allowed, as for a still stretch.
  const double units_per_frame = 1000.0 / kPeriodMs / kFrameRate;
  const double lag_limit = 1000.0 / kPeriodMs;
  size_t unreadable = 0, longest_still = 0, still = 0;
  std::optional<uint32_t> previous;
  std::optional<double> offset_min, offset_max;
  size_t min_at = 0, max_at = 0;
  std::vector<std::string> faults;
  for (size_t f = 0; f < frames; ++f) {
    const auto& bands = readings.frames[f];
    if (!bands[0]) {
      ++unreadable;
      continue;
    }
    const uint32_t value = *bands[0];
    for (int b = 1; b < kCounterBandCount; ++b) {
      // The bands are drawn within a millisecond of each other: a band behind the others stopped updating.
      if (!bands[b] || std::abs(static_cast<int64_t>(*bands[b]) - value) > 1) {
        if (faults.size() < 10)
          faults.push_back("frame " + std::to_string(f) + ": band 0 shows " + std::to_string(value) + ", band " +
                           std::to_string(b) + " shows " + (bands[b] ? std::to_string(*bands[b]) : "nothing"));
      }
    }
    still = previous && *previous == value ? still + 1 : 0;
    longest_still = std::max(longest_still, still);
    previous = value;
    const double offset = value - units_per_frame * static_cast<double>(f);
    if (!offset_min || offset < *offset_min) min_at = f;
    if (!offset_max || offset > *offset_max) max_at = f;
    offset_min = std::min(offset_min.value_or(offset), offset);
    offset_max = std::max(offset_max.value_or(offset), offset);
  }
  EXPECT_LE(unreadable, frames / 100) << "frames whose counter cannot be read";
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
  EXPECT_LE(longest_still, kFrameRate) << "frames in a row showing the same picture";
  ASSERT_TRUE(offset_min && offset_max);
  EXPECT_LE(*offset_max - *offset_min, lag_limit)
      << "the picture drifts from the video's time (counter units): " << *offset_min << " at frame " << min_at << ", "
      << *offset_max << " at frame " << max_at << " of " << frames;
  ASSERT_TRUE(previous);
  EXPECT_NEAR(static_cast<double>(*previous), static_cast<double>(*counter_at_stop), lag_limit)
      << "the last frame must show the window as it was at the stop";
}

INSTANTIATE_TEST_SUITE_P(Backends, SteadyPictureTest,
                         ::testing::Values(Case{"PrimaryDisplay", "primary", false, false},
                                           Case{"PrimaryArea", "primary", true, false},
                                           Case{"PrimaryDisplayOnABusyMachine", "primary", false, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace pv::testing
