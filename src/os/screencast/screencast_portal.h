#pragma once
// The desktop's screen-cast portal (org.freedesktop.portal.ScreenCast on the session bus): a session that
// asks for one monitor or one window, with the pointer as metadata where the portal offers it (else drawn into
// the picture), and hands back the PipeWire remote that carries the picture. A restore token from an earlier
// take lets the portal skip its question; the token it answers now is kept by the caller for the next take.
//
// Threads: open() and the destructor run on one thread (the video capture thread); open() blocks until the
// portal has answered every step, or a step's time runs out.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

namespace pv::os::screencast {

enum class SourceKind : uint32_t { monitor = 1, window = 2 };

// The portal's cursor modes (its bit values).
enum class CursorMode : uint32_t { hidden = 1, embedded = 2, metadata = 4 };

// Metadata when the portal offers it (the editor draws the pointer), else embedded (it is in the picture),
// else hidden.
CursorMode pick_cursor_mode(uint32_t available_modes);
std::string_view cursor_mode_name(CursorMode mode);

struct PortalRequest {
  SourceKind source = SourceKind::monitor;
  std::string restore_token;  // empty: the portal asks the user
  // How long the user may take over the portal's own picker.
  std::chrono::seconds answer_time{120};
};

// The one stream the portal granted.
struct PortalStream {
  uint32_t node_id = 0;
  int32_t x = 0;  // the source's place in the desktop's coordinates (0, 0 when the portal does not say)
  int32_t y = 0;
  uint32_t width = 0;  // its size (0 when the portal does not say)
  uint32_t height = 0;
};

// The kinds of source the desktop's portal shares (SourceKind bits).
Result<uint32_t> portal_source_kinds();

class PortalSession {
public:
  // Runs CreateSession, SelectSources, Start and OpenPipeWireRemote. A user who cancels the picker, a portal
  // that is missing or refuses, or one that grants no stream is an error naming the step.
  static Result<std::unique_ptr<PortalSession>> open(const PortalRequest& request);
  ~PortalSession();  // closes the portal's session, which ends its stream
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  const PortalStream& stream() const;
  CursorMode cursor_mode() const;
  // The token for the next take (empty when the portal gave none).
  const std::string& restore_token() const;
  // The PipeWire remote's file descriptor, once; the caller owns it from then on (-1 the second time).
  int take_pipewire_fd();

  struct State;

private:
  explicit PortalSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pv::os::screencast
