#include "client_events/usage_commands.h"

#include "client_events/client_events.h"
#include "commands/dispatcher.h"

namespace pv::client_events {

void register_usage_commands(commands::Dispatcher& dispatcher) {
  using commands::CommandContext;
  using commands::Outcome;
  dispatcher.set_operation("get_client_events_enabled",
                           [](CommandContext&) { return Outcome::success(usage_events_enabled()); });
  dispatcher.set_operation("set_client_events_enabled", [](CommandContext& c) {
    return Outcome::from(set_client_events_enabled(c.args.boolean("enabled")));
  });
}

}  // namespace pv::client_events
