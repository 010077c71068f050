#pragma once
// What the capture integration tests and the recording benchmark share: test windows in child processes, a
// recording run through the real video capture thread, and readings of the finished file with the real ffmpeg.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "capture/palette.h"
#include "capture/video_capture_thread.h"
#include "os/fs/fs.h"
#include "os/process/process.h"

namespace pv::testing {

// A window of capture_test_window; closed (and its process reaped) when this goes.
class TestWindowProcess {
public:
  static std::optional<TestWindowProcess> open(const std::string& program, int x, int y, unsigned w, unsigned h,
                                               int period_ms, bool managed, const std::string& colour = "0000ff") {
    // A window manager that has only just started can miss the first map request; a second window gets mapped.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (auto window = open_once(program, x, y, w, h, period_ms, managed, colour)) return window;
    }
    return std::nullopt;
  }

private:
  // The window says "ready" once it is mapped, listed and shown, and ends once the window manager has let go
  // of it; it waits up to 20 s for each (capture/window_waits.h), which these limits leave room for.
  static constexpr std::chrono::seconds kReadyLimit{70};
  static constexpr std::chrono::seconds kGoneLimit{25};

  static std::optional<TestWindowProcess> open_once(const std::string& program, int x, int y, unsigned w, unsigned h,
                                                    int period_ms, bool managed, const std::string& colour) {
    return launch({program, std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h),
                   std::to_string(period_ms), managed ? "1" : "0", colour});
  }

public:
  // Any window program that prints "ready <id>" once shown and answers "count" with "<word> N"
  // (capture_test_window, capture_counter_window); one attempt.
  static std::optional<TestWindowProcess> launch(std::vector<std::string> argv) {
    auto id = std::make_shared<std::atomic<uint64_t>>(0);
    auto counts = std::make_shared<ChangeCounts>();
    os::SpawnOptions options;
    options.argv = std::move(argv);
    options.stdin_mode = os::Stdio::pipe;
    options.stdout_mode = os::Stdio::pipe;
    options.on_stdout_line = [id, counts](std::string_view line) {
      if (line.rfind("ready ", 0) == 0) id->store(std::stoull(std::string(line.substr(6))));
      const bool changes = line.rfind("changes ", 0) == 0, counter = line.rfind("counter ", 0) == 0;
      if (changes || counter) {
        std::lock_guard lock(counts->mutex);
        counts->latest = std::stoull(std::string(line.substr(8)));
        ++counts->answers;
        counts->changed.notify_all();
      }
    };
    auto child = os::ChildProcess::spawn(std::move(options));
    if (!child) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + kReadyLimit;
    while (id->load() == 0 && std::chrono::steady_clock::now() < deadline) {
      auto ended = child->wait_for(std::chrono::milliseconds(10));
      if (ended && ended->has_value()) break;  // it gave up (its window was never mapped)
    }
    if (id->load() == 0) return std::nullopt;
    return TestWindowProcess(std::move(*child), id->load(), std::move(counts));
  }

private:
  // The answers to "count" as they come from the window's process.
  struct ChangeCounts {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t latest = 0;
    uint64_t answers = 0;
  };

public:
  TestWindowProcess(TestWindowProcess&& other) noexcept
      : child_(std::move(other.child_)), id_(other.id_), counts_(std::move(other.counts_)) {
    other.child_.reset();
  }
  // How many times an animated window has changed colour so far (a counter window: the counter it shows);
  // nothing when it does not answer in time.
  std::optional<uint64_t> colour_changes(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(counts_->mutex);
    const uint64_t asked = counts_->answers;
    if (!child_->write_stdin("count\n")) return std::nullopt;
    if (!counts_->changed.wait_for(lock, limit, [&] { return counts_->answers > asked; })) return std::nullopt;
    return counts_->latest;
  }
  TestWindowProcess& operator=(TestWindowProcess&&) = delete;
  ~TestWindowProcess() {
    if (!child_) return;
    child_->close_stdin();
    (void)child_->wait_for(kGoneLimit);
  }
  uint64_t id() const { return id_; }
  std::optional<int> pid() const { return child_ ? std::optional<int>(child_->pid()) : std::nullopt; }

private:
  TestWindowProcess(os::ChildProcess child, uint64_t id, std::shared_ptr<ChangeCounts> counts)
      : child_(std::move(child)), id_(id), counts_(std::move(counts)) {}
  std::optional<os::ChildProcess> child_;
  uint64_t id_;
  std::shared_ptr<ChangeCounts> counts_;
};

// A test of one back end, named by the parameter's `backend` (the value of the back-end setting), with a
// fresh folder for its recordings.
template <class Param>
class BackendFolderTest : public ::testing::TestWithParam<Param> {
protected:
  void SetUp() override {
    setenv(capture::capture_backend_env, this->GetParam().backend, 1);
    auto dir = os::make_private_temp_dir("pennyvale-capture-it");
    ASSERT_TRUE(dir);
    dir_ = *dir;
  }
  void TearDown() override {
    unsetenv(capture::capture_backend_env);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

// One recording through the video capture thread: start, wait for the first frame, record, stop, join.
class Recording {
public:
  explicit Recording(capture::CaptureConfig config) {
    capture::VideoCaptureParams params;
    params.config = std::move(config);
    params.config.frame_event_sender = [this](records::FrameEvent e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      return true;
    };
    params.wait_for_stop = [this] {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_requested_; });
    };
    params.first_frame_sender = [this](uint64_t unix_ns) {
      std::lock_guard lock(mutex_);
      first_frame_ns_ = unix_ns;
      first_frame_at_ = std::chrono::steady_clock::now();
      changed_.notify_all();
    };
    shared_ = params.shared;
    failure_ = params.failure;
    started_at_ = std::chrono::steady_clock::now();
    auto thread = capture::start_video_capture_thread(std::move(params));
    if (thread) thread_ = std::move(*thread);
  }
  ~Recording() {
    if (thread_.joinable()) (void)stop();
  }

  // How long after the start the first frame came; nothing when it did not come within the limit.
  std::optional<std::chrono::milliseconds> wait_first_frame(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return first_frame_ns_.has_value(); })) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(*first_frame_at_ - started_at_);
  }

  Result<capture::CaptureOutcome> stop() {
    shared_->stop.store(true);
    {
      std::lock_guard lock(mutex_);
      stop_requested_ = true;
    }
    changed_.notify_all();
    return thread_.join();
  }

  // Records on until the video holds at least `count` frames and at least `at_least` has passed; false when
  // the limit passes first. A loaded machine writes frames more slowly (the ticker owes the rest), so a test
  // that needs so many frames waits for them rather than for a time.
  bool wait_frames(uint64_t count, std::chrono::milliseconds at_least,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(at_least);
    while (frames() < count) {
      if (std::chrono::steady_clock::now() - from >= limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // When the first frame was confirmed: the ticker's first tick, from which it counts the video's time.
  std::optional<std::chrono::steady_clock::time_point> first_frame_at() {
    std::lock_guard lock(mutex_);
    return first_frame_at_;
  }

  uint64_t frames() const { return shared_->frames.load(); }
  // The recording's shared state: once stopped, the take's ticks and its dropped and repeated frames.
  const RecordingShared& shared() const { return *shared_; }
  // Whether a thread of the recording has failed by the limit (the failure the stop will return).
  bool wait_failure(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!failure_->first()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::vector<records::FrameEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_requested_ = false;
  std::optional<uint64_t> first_frame_ns_;
  std::optional<std::chrono::steady_clock::time_point> first_frame_at_;
  std::chrono::steady_clock::time_point started_at_;
  std::vector<records::FrameEvent> events_;
  std::shared_ptr<RecordingShared> shared_;
  std::shared_ptr<FirstFailure> failure_;
  capture::VideoCaptureThread thread_;
};

// One decoded frame at a time in seconds, as BGRA bytes of width x height.
inline std::vector<uint8_t> frame_at(const std::filesystem::path& file, double seconds) {
  auto out = os::run({"ffmpeg", "-v", "error", "-ss", std::to_string(seconds), "-i", file.string(), "-frames:v", "1",
                      "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
  if (!out) return {};
  return {out->stdout_text.begin(), out->stdout_text.end()};
}

// The palette index of a pixel, or -1 when it is none of them (each channel within the tolerance).
inline int palette_index(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x, uint32_t y) {
  const size_t at = (size_t{y} * width + x) * 4;
  if (at + 2 >= bgra.size()) return -1;
  constexpr int kTolerance = 40;  // H.264 at these rates keeps flat colours within a few steps
  for (size_t i = 0; i < kPaletteSize; ++i) {
    const int r = static_cast<int>(kPalette[i] >> 16 & 0xff), g = static_cast<int>(kPalette[i] >> 8 & 0xff),
              b = static_cast<int>(kPalette[i] & 0xff);
    if (std::abs(bgra[at + 2] - r) <= kTolerance && std::abs(bgra[at + 1] - g) <= kTolerance &&
        std::abs(bgra[at] - b) <= kTolerance)
      return static_cast<int>(i);
  }
  return -1;
}

}  // namespace pv::testing
