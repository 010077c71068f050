#pragma once
// The video capture thread of a recording: it picks the capture back end once, logs the choice, and runs that
// back end until the recording stops. When the thread's result is success, the recording folder holds the
// final raw.mp4 (video plus the muxed audio).
//
// Who calls what, from which thread:
// - The session start builds a VideoCaptureParams (capture_params.h) and calls start_video_capture_thread on
//   its own thread. It keeps, before moving the params in:
//     * the stop flag, frame counter and first-frame lock (shared pointers inside the params),
//     * the sending end of its stop message (the params carry `wait_for_stop`, which must block until that
//       message arrives or the sending end is gone),
//     * the receiving end of its first-frame channel (the params carry `first_frame_sender`).
// - Inside the thread the back end starts the audio capture and its own threads. Out of it come:
//     * frames: into `raw_video.mp4` of the config's output folder, counted in the shared frame counter;
//     * FrameEvents: one per written frame through the config's frame-event sender (never waits, drops when
//       full), numbered 0, 1, 2 ... in file order;
//     * the first-frame signal: `first_frame_sender` is called once with the Unix time (ns) of the first
//       encoded frame, and the first-frame lock then holds its monotonic time. A back end that fails before
//       its first frame never calls it, and drops it when the thread ends: a waiting session sees its channel
//       close (or its 10 s wait run out).
// - Stop: the stop sequence sets the stop flag, then sends the stop message (or drops its sender), then calls
//   VideoCaptureThread::join on its own thread. join blocks until the back end has finished the video file and
//   the audio mux, and returns the back end's result: the final path and any warnings, or the error that the
//   stop sequence reports as "Video capture failed: {}".
//
// The back end can be forced with PENNYVALE_CAPTURE_BACKEND: "fallback" (or "dxgi") picks the desktop
// duplication path, "primary" (or "wgc") the capture-item path even where it would not be chosen; anything
// else, or unset, lets the thread decide.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/capture_outcome.h"
#include "capture/capture_params.h"
#include "common/error.h"
#include "os/session/session_kind.h"

namespace pv::capture {

enum class CaptureBackend { wgc, dxgi, portal };

inline constexpr const char* capture_backend_env = "PENNYVALE_CAPTURE_BACKEND";

// The back end's name in the log: "X11 damage capture (XDamage, MIT-SHM)", "X11 polled capture (core
// protocol grabs)" or "Wayland screen-cast portal (PipeWire)".
std::string_view capture_backend_name(CaptureBackend backend);

// The choice that needs no question to the display server: the override's, or the portal on a Wayland
// session; nothing when the X server's extensions decide.
std::optional<CaptureBackend> backend_without_display(const std::optional<std::string>& override_value,
                                                      os::SessionKind session);

// On a Wayland session the screen-cast portal (X11 grabs there would see only Xwayland's windows). Else the
// primary path is usable when the display opens with MIT-SHM and XDamage (and Composite for a window
// target). The override (the value of PENNYVALE_CAPTURE_BACKEND, nothing when unset) wins; "portal" forces
// the screen-cast portal.
CaptureBackend choose_capture_backend(const desktop::CaptureTarget& target,
                                      const std::optional<std::string>& override_value,
                                      os::SessionKind session = os::current_session_kind());

// Whether a window take's window is chosen in the desktop's own dialog (the screen-cast portal's), not from the
// program's window list: the program cannot see the windows of others there.
bool desktop_picks_windows();

// How the page lets the user choose a window: from the program's list; in the desktop's dialog when the take
// starts; or not at all, where the desktop's portal shares no windows (wlroots' before 0.8). A portal that
// cannot be asked counts as a dialog: the take's start will say what is wrong.
enum class WindowChoice { list, desktop_dialog, unavailable };
WindowChoice window_choice();
std::string_view window_choice_name(WindowChoice choice);

// The body of the video capture thread: chooses, logs "Screen capture backend: {}", and runs the chosen
// back end with everything in the params. A back end that fails is not retried with the other one.
Result<CaptureOutcome> capture_backend_select(VideoCaptureParams params);

class VideoCaptureThread {
public:
  VideoCaptureThread() = default;
  VideoCaptureThread(VideoCaptureThread&&) noexcept = default;
  VideoCaptureThread& operator=(VideoCaptureThread&&) noexcept;
  ~VideoCaptureThread();  // joins a thread that was never joined (after the caller made it stop)

  bool joinable() const { return thread_.joinable(); }
  // Waits for the thread and hands over its result; an abnormal end is "Video capture thread panicked".
  Result<CaptureOutcome> join();

private:
  friend Result<VideoCaptureThread> start_video_capture_thread(VideoCaptureParams params);
  std::thread thread_;
  std::shared_ptr<std::optional<Result<CaptureOutcome>>> result_;
};

// Starts the thread with the params moved in. Fails only when no thread can be created (the params are then
// dropped, which ends the first-frame channel).
Result<VideoCaptureThread> start_video_capture_thread(VideoCaptureParams params);

}  // namespace pv::capture
