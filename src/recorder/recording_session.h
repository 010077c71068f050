#pragma once
// One recording from its construction to the end of its finalisation, and the recorder state that holds the
// running one. The session start brings up, in this order, the events store, the input polling thread, the
// video capture thread and the events writer thread; the stop sequence signals them, joins the video thread
// alone and first (it finishes raw.mp4 and the audio mux), then the input and writer threads together, checks
// the result and writes the session row.
//
// The threads are started through StreamStarters, so the platform decides what runs behind them and tests run
// whole sessions with fake streams.
//
// Threads: a session belongs to one command at a time (the start, the recorder state, then the stop); its
// threads share only the session's RecordingShared and the channel ends they were given.
// RecorderState's lock is held only for short steps, never while a first frame is awaited or a thread joined.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/capture_params.h"
#include "common/channel.h"
#include "common/error.h"
#include "common/guarded.h"
#include "common/recording_shared.h"
#include "db/events_db.h"
#include "desktop/capture_target.h"
#include "desktop/displays.h"
#include "input_capture/input_poller.h"
#include "records/recording.h"

namespace pv::recorder {

// The two fixed texts of waits on channels.
inline constexpr const char* channel_timeout_text = "timed out waiting on channel";
inline constexpr const char* channel_closed_text = "channel is empty and sending half is closed";

// The stop sequence's refusal of a recording without frames.
inline constexpr const char* no_frames_text = "Recording produced no video frames";

// How long a start waits for the capture thread to confirm its first encoded frame.
inline constexpr std::chrono::milliseconds first_frame_wait{10000};

// The input polling thread of a session.
class InputStreamHandle {
public:
  virtual ~InputStreamHandle() = default;
  virtual void stop_and_join() = 0;  // sets the stop flag and waits; an abnormal end is not reported
  virtual void signal_stop() = 0;    // sets the stop flag and returns
  // Why the take records no clicks and keys (the error's code says what the user can do); nothing while it does.
  virtual std::optional<Error> unavailable() const { return std::nullopt; }
};

// The video capture thread of a session: join waits for it and gives its result ("Video capture thread
// panicked" for an abnormal end).
class VideoThreadHandle {
public:
  virtual ~VideoThreadHandle() = default;
  virtual Status join() = 0;
};

// The stop message of a video capture thread; the thread also wakes when the message's sending end (the
// VideoStream) is gone.
struct StopMessage {};

// The controls of a running video capture thread.
class VideoStream {
public:
  VideoStream(OneShotSender<StopMessage> stop_sender, std::shared_ptr<RecordingShared> shared);
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;
  // Going releases the sending end: neither sets the flag nor sends, but the thread's wait ends.

  // Sets the stop flag, sends the stop message and answers the frame count.
  uint64_t stop();
  // Frames written to the video file so far.
  [[nodiscard]] uint64_t frame_count() const;

private:
  OneShotSender<StopMessage> stop_sender_;
  std::shared_ptr<RecordingShared> shared_;
};

// Where the capture thread confirms its first frame (Unix time in ns); waited for with the two texts above.
using FirstFrameReceiver = OneShotReceiver<uint64_t>;

// What starts the threads of a session. The real ones are in the recording wiring; tests give fakes.
struct StreamStarters {
  std::function<Result<std::unique_ptr<InputStreamHandle>>(input_capture::InputEventSender sender)> start_input;
  std::function<Result<std::unique_ptr<VideoThreadHandle>>(capture::VideoCaptureParams params)> start_video;
  // One-time work the capture of this target needs before its first frame is awaited (may be unset).
  std::function<void(const desktop::CaptureTarget& target)> prepare_video;
  // Starts a plain thread, joined when its handle goes; fails only when the system refuses one.
  std::function<Result<std::jthread>(std::function<void()> body)> spawn_thread;
};

struct RecordingSession {
  capture::RecordingSettings settings;

  // Shared with the session's threads and the commands.
  std::shared_ptr<std::atomic<bool>> is_recording = std::make_shared<std::atomic<bool>>(false);
  // The stop flag, frame counter, first frame's times and pause clock of the session's threads.
  std::shared_ptr<RecordingShared> shared = std::make_shared<RecordingShared>();
  // The first failure of the video capture's threads, readable while it runs.
  std::shared_ptr<FirstFailure> capture_failure = std::make_shared<FirstFailure>();

  // Runtime handles, filled by start_recording_session. The events writer comes first, so that a session
  // dropped without its stop joins it last, once the other threads have let go of its channels.
  std::jthread db_writer_thread;
  std::optional<db::EventsDbHandle> events_db;
  uint64_t start_time_ns = 0;
  std::unique_ptr<InputStreamHandle> input_stream;
  std::unique_ptr<VideoStream> video_stream;
  std::optional<FirstFrameReceiver> first_frame_receiver;
  std::unique_ptr<VideoThreadHandle> video_thread;
};

RecordingSession new_recording_session(capture::RecordingSettings settings);

// Nanoseconds since the process's monotonic anchor, taken at the first call.
uint64_t process_clock_ns();

// Brings the session's threads to life (see the top of this file). Fails before anything runs when the folder
// or the store cannot be made; a thread that cannot be started stops the ones already running, in reverse
// order, and fails with that reason. Does not wait for the first frame.
Status start_recording_session(RecordingSession& session, const StreamStarters& starters);

// What the stop sequence needs from outside: the wall clock and the recorded region.
struct StopServices {
  std::function<uint64_t()> unix_now_ns = input_capture::unix_time_ns;
  std::function<desktop::CaptureBounds(const desktop::CaptureTarget&, uint32_t, uint32_t)> target_bounds =
      [](const desktop::CaptureTarget& t, uint32_t w, uint32_t h) { return desktop::capture_target_bounds(t, w, h); };
};

// The stop sequence: stops and joins every thread, checks raw.mp4 and writes the session row. Every failure is
// reported after the threads have been joined; no file of the folder is removed.
Result<records::RecordingMetadata> stop_recording_session(RecordingSession& session, const StopServices& services);

// The session's target as its metadata keeps it.
records::CaptureTargetInfo capture_target_info(const desktop::CaptureTarget& target);

// The recorder as managed state: at most one running session, in a slot behind the state's own lock.
// Thread-safe: any thread may ask it or run a step on the slot.
class RecorderState {
public:
  // Whether a session is in the slot: running, or paused, and not yet taken by its stop.
  bool busy() const;
  // The folder of the session in the slot.
  std::optional<std::filesystem::path> running_folder() const;
  // Runs `step` on the slot with the lock held and answers what it answers. A step is short: it never waits for
  // a first frame or joins a thread (move the session out of the slot for that).
  template <class Step>
  decltype(auto) with_slot(Step&& step) {
    std::lock_guard lock(mutex_);
    return step(session_);
  }
  template <class Step>
  decltype(auto) with_slot(Step&& step) const {
    std::lock_guard lock(mutex_);
    return step(std::as_const(session_));
  }
  // Moves the session out of the slot, which is then empty (none when it was).
  std::optional<RecordingSession> take_session();

  std::atomic<bool> starting = false;

  // The folders being recorded into, from each start until its finalisation ends (also while the session is
  // out of the slot), so the library never deletes one under a running recording. A new start may begin while
  // the previous recording still finalises, so each start and stop claims and releases only its own folder.
  void claim_active_folder(const std::filesystem::path& folder);
  void release_active_folder(const std::filesystem::path& folder);
  // Every claimed folder, oldest first: those still finalising, then the running (or starting) one.
  std::vector<std::filesystem::path> active_folders() const;

private:
  mutable std::mutex mutex_;
  std::optional<RecordingSession> session_;  // guarded by mutex_
  mutable std::mutex folder_mutex_;
  std::vector<std::filesystem::path> active_folders_;  // oldest first; guarded by folder_mutex_
};

// Whole milliseconds since a monotonic time, for the timing lines.
uint64_t ms_since(std::chrono::steady_clock::time_point start);

// Frames x 1000 / max(rate, 1), saturating.
uint64_t elapsed_ms_for(uint64_t frames, uint32_t frame_rate);

// The shares of the take's frame ticks that were dropped and repeated, from the counts the video capture left
// in the shared state; none when it counted no ticks (it failed before its end).
struct FrameShares {
  std::optional<double> dropped;
  std::optional<double> repeated;
};
FrameShares frame_shares(const RecordingShared& shared);

}  // namespace pv::recorder
