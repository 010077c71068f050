#include "capture/video_capture_thread.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <system_error>

#include "capture/damage_capture.h"
#include "capture/polled_capture.h"
#include "capture/portal_capture.h"
#include "common/guarded.h"
#include "os/capture/capture.h"
#include "os/screencast/screencast_portal.h"

namespace pv::capture {

std::string_view capture_backend_name(CaptureBackend backend) {
  switch (backend) {
    case CaptureBackend::wgc:
      return "X11 damage capture (XDamage, MIT-SHM)";
    case CaptureBackend::dxgi:
      return "X11 polled capture (core protocol grabs)";
    case CaptureBackend::portal:
      return "Wayland screen-cast portal (PipeWire)";
  }
  return "X11 polled capture (core protocol grabs)";
}

std::optional<CaptureBackend> backend_without_display(const std::optional<std::string>& override_value,
                                                      os::SessionKind session) {
  if (override_value) {
    if (*override_value == "fallback" || *override_value == "dxgi") return CaptureBackend::dxgi;
    if (*override_value == "primary" || *override_value == "wgc") return CaptureBackend::wgc;
    if (*override_value == "portal") return CaptureBackend::portal;
  }
  if (session == os::SessionKind::wayland) return CaptureBackend::portal;
  return std::nullopt;
}

CaptureBackend choose_capture_backend(const desktop::CaptureTarget& target,
                                      const std::optional<std::string>& override_value, os::SessionKind session) {
  if (auto chosen = backend_without_display(override_value, session)) return *chosen;
  // Any failure of the question only means the primary path is not used; it is not reported.
  auto support = os::capture::query_support();
  if (!support || !support->shared_memory || !support->damage) return CaptureBackend::dxgi;
  if (std::holds_alternative<desktop::WindowTarget>(target) && !support->composite) return CaptureBackend::dxgi;
  return CaptureBackend::wgc;
}

namespace {

std::optional<std::string> backend_override() {
  const char* value = std::getenv(capture_backend_env);
  if (value && *value) return std::string(value);
  return std::nullopt;
}

}  // namespace

bool desktop_picks_windows() {
  // Asked by several pages at once: no X connection of its own, which Xlib would not have opened side by side.
  return backend_without_display(backend_override(), os::current_session_kind()) == CaptureBackend::portal;
}

WindowChoice window_choice() {
  if (!desktop_picks_windows()) return WindowChoice::list;
  auto kinds = os::screencast::portal_source_kinds();
  if (!kinds) {
    spdlog::warn("Could not ask the screen-cast portal what it shares: {}", kinds.error().to_string());
    return WindowChoice::desktop_dialog;
  }
  return (*kinds & static_cast<uint32_t>(os::screencast::SourceKind::window)) ? WindowChoice::desktop_dialog
                                                                              : WindowChoice::unavailable;
}

std::string_view window_choice_name(WindowChoice choice) {
  switch (choice) {
    case WindowChoice::list:
      return "list";
    case WindowChoice::desktop_dialog:
      return "desktop_dialog";
    case WindowChoice::unavailable:
      return "unavailable";
  }
  return "list";
}

Result<CaptureOutcome> capture_backend_select(VideoCaptureParams params) {
  const CaptureBackend backend = choose_capture_backend(params.config.target, backend_override());
  spdlog::info("Screen capture backend: {}", capture_backend_name(backend));
  if (backend == CaptureBackend::portal) return portal_capture_session(std::move(params));
  if (backend == CaptureBackend::wgc) return wgc_capture_session(std::move(params));
  return dxgi_capture_session(std::move(params));
}

VideoCaptureThread& VideoCaptureThread::operator=(VideoCaptureThread&& other) noexcept {
  if (this != &other) {
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
    result_ = std::move(other.result_);
  }
  return *this;
}

VideoCaptureThread::~VideoCaptureThread() {
  if (thread_.joinable()) thread_.join();
}

Result<CaptureOutcome> VideoCaptureThread::join() {
  if (!thread_.joinable()) return Error("Video capture thread was already joined");
  thread_.join();
  if (!result_ || !*result_) return Error("Video capture thread panicked");
  Result<CaptureOutcome> out = std::move(**result_);
  result_->reset();
  return out;
}

Result<VideoCaptureThread> start_video_capture_thread(VideoCaptureParams params) {
  VideoCaptureThread out;
  out.result_ = std::make_shared<std::optional<Result<CaptureOutcome>>>();
  try {
    out.thread_ = std::thread([result = out.result_, params = std::move(params)]() mutable {
      // An escaping exception is logged and leaves the result empty: the joiner reports the abnormal end.
      (void)run_guarded("Video capture thread", [&] {
        result->emplace(capture_backend_select(std::move(params)));
        return ok();
      });
    });
  } catch (const std::system_error& e) {
    return Error(std::string("Failed to start the video capture thread: ") + e.what());
  }
  return out;
}

}  // namespace pv::capture
