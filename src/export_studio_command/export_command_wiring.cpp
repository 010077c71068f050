#include "export_studio_command/export_command_wiring.h"

#include "export_job/export_jobs.h"
#include "file_delivery/clipboard_copy.h"
#include "file_delivery/drag_export.h"
#include "file_delivery/reveal.h"

namespace pv::export_studio_command {

using commands::CommandContext;
using commands::Outcome;

void register_export_commands(commands::Dispatcher& d) {
  d.set_operation("cancel_export", [](CommandContext& c) {
    auto jobs = c.app.state<export_job::ExportJobs>();
    if (!jobs) return Outcome::failure("the export registry is not available");
    return Outcome::from(export_job::cancel_export_job(*jobs, c.args.string("outputPath")));
  });
  d.set_operation("copy_export_file", [](CommandContext& c) {
    return Outcome::from(file_delivery::copy_export_file(c.app, c.args.string("path")));
  });
  d.set_operation("drag_export_file", [](CommandContext& c) {
    return Outcome::from(file_delivery::drag_export_file(c.app, c.window_label(), c.args.string("path")));
  });
  d.set_operation("open_folder", [](CommandContext& c) {
    return Outcome::from(file_delivery::open_folder(c.args.string("path")));
  });
}

}  // namespace pv::export_studio_command
