#include "recording_commands/recording_data_wiring.h"

#include "commands/dispatcher.h"
#include "json/json.h"
#include "projects/projects_env.h"
#include "recording_commands/recording_data.h"

namespace pv::recording_commands {
namespace {

using pv::commands::CommandContext;
using pv::commands::Outcome;

// Registers a command that reads the recording folder named by `outputDir`; its result goes out as compact JSON.
template <class Read>
void add(pv::commands::Dispatcher& dispatcher, const char* name, Read read) {
  dispatcher.set_operation(name, [read](CommandContext& c) {
    auto result = read(projects::app_projects_env(), c.args.string("outputDir"));
    return result ? Outcome::success_text(json::to_compact(*result)) : Outcome::failure(result.error().to_string());
  });
}

}  // namespace

void register_recording_data_commands(pv::commands::Dispatcher& dispatcher) {
  add(dispatcher, "get_recording_metadata", get_recording_metadata);
  add(dispatcher, "load_recording_events", load_recording_events);
  add(dispatcher, "load_frame_events", load_frame_events);
}

}  // namespace pv::recording_commands
