#pragma once
// The front end's usage switch: `get_client_events_enabled` reads it, `set_client_events_enabled` (a task
// command) persists and flips it.

namespace pv::commands {
class Dispatcher;
}

namespace pv::client_events {

void register_usage_commands(commands::Dispatcher& dispatcher);

}  // namespace pv::client_events
