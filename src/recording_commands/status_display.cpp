#include "recording_commands/status_display.h"

#include <memory>

#include "desktop/displays.h"
#include "os/display/display.h"

namespace pv::recording_commands {
namespace {

// Tries to get a live connection; nothing when the display server cannot be reached.
os::DisplayServer* thread_connection(bool reconnect) {
  thread_local std::unique_ptr<os::DisplayServer> server;
  if (reconnect || (server && server->broken())) server.reset();
  if (!server) {
    auto connected = os::connect_display_server();
    if (!connected) return nullptr;
    server = std::move(*connected);
  }
  return server.get();
}

}  // namespace

std::pair<uint32_t, uint32_t> status_primary_display_size() {
  // A connection kept from an earlier call may have died since; one fresh attempt then answers for this call.
  for (bool reconnect : {false, true}) {
    os::DisplayServer* server = thread_connection(reconnect);
    if (!server) break;
    auto displays = desktop::list_displays(*server);
    if (!server->broken()) return desktop::primary_display_size(displays);
  }
  return desktop::primary_display_size(Result<std::vector<records::DisplayInfo>>(Error("no display server")));
}

}  // namespace pv::recording_commands
