#include "recorder/recording_session.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>

#include "common/recording_files.h"
#include "common/system_error_text.h"
#include "db/events_io.h"
#include "recorder/events_writer.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

// Starts the video capture thread with fresh controls; the session keeps the controls and the receiver.
struct StartedVideo {
  std::unique_ptr<VideoStream> stream;
  std::unique_ptr<VideoThreadHandle> thread;
  FirstFrameReceiver receiver;
};

Result<StartedVideo> start_video_stream(capture::CaptureConfig config, std::shared_ptr<RecordingShared> shared,
                                        std::shared_ptr<FirstFailure> failure, const StreamStarters& starters) {
  auto [stop_sender, stop_receiver] = make_one_shot<StopMessage>();
  auto [first_frame_sender, first_frame_receiver] = make_one_shot<uint64_t>();
  capture::VideoCaptureParams params;
  params.wait_for_stop = [receiver = std::make_shared<OneShotReceiver<StopMessage>>(std::move(stop_receiver))] {
    (void)receiver->recv();
  };
  // The sender's end comes when the last copy of the function goes with the thread's params.
  params.first_frame_sender = [sender = std::make_shared<OneShotSender<uint64_t>>(std::move(first_frame_sender))](
                                  uint64_t unix_ns) { (void)sender->send(unix_ns); };
  params.config = std::move(config);
  params.shared = shared;
  params.failure = std::move(failure);
  auto stream = std::make_unique<VideoStream>(std::move(stop_sender), std::move(shared));
  PV_TRY(auto thread, starters.start_video(std::move(params)));
  return StartedVideo{std::move(stream), std::move(thread), std::move(first_frame_receiver)};
}

}  // namespace

uint64_t ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start).count());
}

VideoStream::VideoStream(OneShotSender<StopMessage> stop_sender, std::shared_ptr<RecordingShared> shared)
    : stop_sender_(std::move(stop_sender)), shared_(std::move(shared)) {}

uint64_t VideoStream::stop() {
  shared_->stop.store(true);
  (void)stop_sender_.send(StopMessage{});
  return frame_count();
}

uint64_t VideoStream::frame_count() const { return shared_->frames.load(); }

RecordingSession new_recording_session(capture::RecordingSettings settings) {
  RecordingSession s;
  s.settings = std::move(settings);
  return s;
}

uint64_t process_clock_ns() {
  static const steady::time_point anchor = steady::now();
  auto elapsed = steady::now() - anchor;
  if (elapsed.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

Status start_recording_session(RecordingSession& session, const StreamStarters& starters) {
  if (session.is_recording->load()) return Error("Recording already in progress");
  std::error_code ec;
  fs::create_directories(session.settings.output_dir, ec);
  if (ec) return Error(system_error_text(ec));
  PV_TRY(auto store, db::open_events_db(session.settings.output_dir / recording_files::events_db));
  session.events_db = store;

  session.start_time_ns = process_clock_ns();

  spdlog::info("[TIMING] Starting event stream...");
  EventChannels channels = make_event_channels();
  BoundedSender<records::InputEvent> input_sender = channels.input;
  auto input = starters.start_input(
      [sender = input_sender](records::InputEvent event) mutable { return sender.try_send(std::move(event)); });
  if (!input) return input.error().context("Failed to start input polling");
  session.input_stream = std::move(*input);
  spdlog::info("[TIMING] Event stream started");

  spdlog::info("[TIMING] Starting video stream...");
  capture::CaptureConfig config{session.settings};
  config.frame_event_sender = [sender = std::move(channels.frames)](records::FrameEvent frame) mutable {
    return sender.try_send(std::move(frame));
  };
  auto video = start_video_stream(std::move(config), session.shared, session.capture_failure, starters);
  if (!video) {
    // The frame sender went with the config; ending the input side lets nothing else linger.
    session.input_stream->stop_and_join();
    session.input_stream.reset();
    return video.error().context("Failed to start the video capture thread");
  }
  session.video_stream = std::move(video->stream);
  session.video_thread = std::move(video->thread);
  session.first_frame_receiver = std::move(video->receiver);
  spdlog::info("[TIMING] Video stream started, waiting for first frame...");

  auto writer = starters.spawn_thread([receivers = std::make_shared<EventReceivers>(std::move(channels.receivers)),
                                       clock = pause_clock_of(session.shared),
                                       store]() mutable { events_db_thread(std::move(*receivers), clock, store); });
  if (!writer) {
    // Reverse order: the video thread, then the input thread. The receivers went with the failed body.
    session.video_stream->stop();
    (void)session.video_thread->join();
    session.video_stream.reset();
    session.video_thread.reset();
    session.first_frame_receiver.reset();
    session.input_stream->stop_and_join();
    session.input_stream.reset();
    return writer.error().context("Failed to start the events writer thread");
  }
  session.db_writer_thread = std::move(*writer);
  session.is_recording->store(true);
  spdlog::info("Recording started with SQLite event storage");
  return ok();
}

records::CaptureTargetInfo capture_target_info(const desktop::CaptureTarget& target) {
  if (auto* d = std::get_if<desktop::DisplayTarget>(&target)) return {"display", d->display_id, {}, {}, {}};
  if (auto* w = std::get_if<desktop::WindowTarget>(&target)) {
    return {"window", w->window_id, w->app_name, w->title, w->bundle_id};
  }
  const auto& a = std::get<desktop::AreaTarget>(target);
  return {"area", a.display_id, {}, records::area_title(a.x, a.y, a.width, a.height), {}};
}

Result<records::RecordingMetadata> stop_recording_session(RecordingSession& session, const StopServices& services) {
  const auto t0 = steady::now();
  const capture::RecordingSettings& settings = session.settings;
  spdlog::info("[PERF] Stop sequence initiated");
  if (!session.is_recording->exchange(false)) return Error("Not recording");

  if (session.video_stream) session.video_stream->stop();
  if (session.input_stream) session.input_stream->signal_stop();
  spdlog::info("[PERF] Stop signals sent in {} ms", ms_since(t0));

  std::optional<double> wall_seconds;
  if (session.video_stream) {
    if (auto first = session.shared->first_frame.unix_ns()) {
      uint64_t now = services.unix_now_ns();
      if (now > *first) {
        uint64_t paused = session.shared->pause_clock.total_paused(now);
        uint64_t span = now - *first;
        span = span > paused ? span - paused : 0;
        wall_seconds = static_cast<double>(span) / 1e9;
        spdlog::info("Recording wall-clock duration: {:.4f}s", *wall_seconds);
      }
    }
  }
  spdlog::info("[PERF] Stats calculated in {} ms", ms_since(t0));

  const auto join_start = steady::now();
  std::optional<Error> video_error;
  if (!session.video_thread) {
    video_error = Error("Video capture thread was missing");
  } else {
    Status joined = session.video_thread->join();
    if (!joined) video_error = joined.error();
    session.video_thread.reset();
  }
  uint64_t frames = 0;
  std::optional<double> duration;
  if (session.video_stream) {
    frames = session.video_stream->frame_count();
    if (frames != 0 && settings.frame_rate != 0) duration = static_cast<double>(frames) / settings.frame_rate;
  }
  if (!duration) duration = wall_seconds;
  const FrameShares shares = frame_shares(*session.shared);
  if (duration) {
    spdlog::info("Recording media duration: {:.4f}s ({} frames at {}fps; {:.1f}% dropped, {:.1f}% repeated)", *duration,
                 frames, settings.frame_rate, shares.dropped.value_or(0) * 100, shares.repeated.value_or(0) * 100);
  }
  session.video_stream.reset();
  spdlog::info("[PERF] Video thread joined in {} ms (This includes FFmpeg flush)", ms_since(join_start));

  // The input thread and the writer end together: the writer drains what the other two threads fed it.
  const auto events_start = steady::now();
  {
    auto input = std::move(session.input_stream);
    std::jthread writer = std::move(session.db_writer_thread);
    std::thread input_joiner;
    if (input) {
      try {
        input_joiner = std::thread([&input] { input->stop_and_join(); });
      } catch (const std::system_error& e) {
        // One after the other instead: the input side's end is what lets the writer finish.
        spdlog::warn("Joining the input thread here, the system refused a thread: {}", e.what());
        input->stop_and_join();
      }
    }
    if (writer.joinable()) writer.join();
    if (input_joiner.joinable()) input_joiner.join();
  }
  spdlog::info("[PERF] Event + DB threads joined in {} ms (parallel)", ms_since(events_start));

  if (video_error) return video_error->context("Video capture failed");
  if (frames == 0) return Error(no_frames_text).with_kind(ErrorKind::no_frames);
  if (!duration || !std::isfinite(*duration) || *duration <= 0) return Error("Recording produced no usable duration");
  std::error_code ec;
  const fs::path final_path = settings.output_dir / recording_files::final_video;
  auto size = fs::file_size(final_path, ec);
  if (ec) return Error("Final recording is missing: " + system_error_text(ec));
  if (size == 0) return Error("Final recording is empty");

  // A take whose window the desktop's dialog picked had no size until its stream gave one: the video's.
  uint32_t width = settings.capture_width, height = settings.capture_height;
  desktop::CaptureTarget target = settings.target;
  if (width == 0 || height == 0) {
    width = session.shared->video_width.load();
    height = session.shared->video_height.load();
    if (auto* window = std::get_if<desktop::WindowTarget>(&target); window && window->width == 0) {
      window->width = width;
      window->height = height;
    }
  }
  desktop::CaptureBounds bounds = services.target_bounds(target, width, height);
  records::RecordingMetadata metadata;
  metadata.start_time_ns = session.start_time_ns;
  metadata.screen_width = width;
  metadata.screen_height = height;
  metadata.frame_rate = settings.frame_rate;
  metadata.capture_target = capture_target_info(target);
  metadata.scale_factor = settings.scale_factor;
  metadata.display_origin_x = bounds.x;
  metadata.display_origin_y = bounds.y;
  metadata.display_points_width = bounds.width;
  metadata.display_points_height = bounds.height;
  metadata.video_start_delay_ns = 0;
  metadata.precise_duration = duration;
  metadata.first_frame_pts = session.shared->first_frame.unix_ns();
  metadata.dropped_frame_share = shares.dropped;
  metadata.repeated_frame_share = shares.repeated;
  if (!session.events_db) return Error("Database connection missing during stop");
  Status written = db::write_session_metadata(**session.events_db, metadata);
  if (!written) {
    std::string text = "Failed to save metadata to DB: " + written.error().to_string();
    spdlog::error("{}", text);
    return Error(text);
  }
  spdlog::info("[PERF] Function total execution time: {} ms", ms_since(t0));
  spdlog::info("Recording stopped, metadata and events saved to events.db");
  return metadata;
}

bool RecorderState::busy() const {
  std::lock_guard lock(mutex_);
  return session_.has_value();
}

std::optional<fs::path> RecorderState::running_folder() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->settings.output_dir;
}

std::optional<RecordingSession> RecorderState::take_session() {
  std::lock_guard lock(mutex_);
  return std::exchange(session_, std::nullopt);
}

void RecorderState::claim_active_folder(const fs::path& folder) {
  std::lock_guard lock(folder_mutex_);
  active_folders_.push_back(folder);
}

void RecorderState::release_active_folder(const fs::path& folder) {
  std::lock_guard lock(folder_mutex_);
  auto it = std::find(active_folders_.rbegin(), active_folders_.rend(), folder);
  if (it != active_folders_.rend()) active_folders_.erase(std::next(it).base());
}

std::vector<fs::path> RecorderState::active_folders() const {
  std::lock_guard lock(folder_mutex_);
  return active_folders_;
}

FrameShares frame_shares(const RecordingShared& shared) {
  const uint64_t ticks = shared.take_ticks.load();
  if (ticks == 0) return {};
  auto share = [ticks](uint64_t count) {
    return static_cast<double>(std::min(count, ticks)) / static_cast<double>(ticks);
  };
  return FrameShares{share(shared.dropped_frames.load()), share(shared.repeated_frames.load())};
}

uint64_t elapsed_ms_for(uint64_t frames, uint32_t frame_rate) {
  uint64_t product =
      frames > std::numeric_limits<uint64_t>::max() / 1000 ? std::numeric_limits<uint64_t>::max() : frames * 1000;
  return product / std::max<uint32_t>(frame_rate, 1);
}

}  // namespace pv::recorder
