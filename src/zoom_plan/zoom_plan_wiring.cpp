#include "zoom_plan/zoom_plan_wiring.h"

#include "commands/dispatcher.h"
#include "projects/projects_env.h"
#include "zoom_plan/zoom_plan_command.h"

namespace pv::zoom {

void register_zoom_plan_commands(pv::commands::Dispatcher& dispatcher) {
  dispatcher.set_operation("generate_auto_zoom_plan", [](pv::commands::CommandContext& c) {
    // An optional argument that was missing or null is absent from the arguments.
    std::optional<nlohmann::json> segments;
    if (c.args.has("segments")) segments = c.args.json("segments");
    auto reply =
        zoom::commands::generate_auto_zoom_plan(projects::app_projects_env(), c.args.string("outputDir"), segments);
    using pv::commands::Outcome;
    return reply ? Outcome::success_text(*reply) : Outcome::failure(reply.error().to_string());
  });
}

}  // namespace pv::zoom
