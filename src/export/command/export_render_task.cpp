#include "export/command/export_render_task.h"

#include <cerrno>
#include <cstdio>

#include "diagnostics/diagnostic_log.h"
#include "export/tools/export_temp_dir.h"
#include "common/system_error_text.h"

namespace pv::export_command {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view log_target = "vireoscope_lib::export_studio";

}  // namespace

RenderLoop zero_copy_render_loop() {
  return [](const ExportRenderInputs& in, const fs::path& composited) {
    return export_render::run_zero_copy_export(in.input_video, in.metadata, composited, in.params, in.camera_path,
                                               in.cursor_sync_offset, in.progress);
  };
}

std::string export_save_error(const std::string& system_text) { return "Failed to save export: " + system_text; }

Status export_render_task(const ExportRenderInputs& inputs, const RenderTaskEnv& env) {
  const fs::path& output = inputs.output_path;
  // A root or an empty path has no folder to work in; a bare file name works in the current directory.
  if (!output.has_filename()) return Error(invalid_output_folder_text);
  std::error_code no_cwd;
  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::current_path(no_cwd);
  PV_TRY(export_tools::ExportTempDir work, export_tools::ExportTempDir::create_in(folder));
  const fs::path composited = work.path() / "composited.mp4";

  env.emit_stage("rendering");
  if (Status rendered = env.render_loop(inputs, composited); !rendered) {
    const std::string full = rendered.error().to_string();
    diagnostics::log_error(log_target, "Export rendering failed", {diagnostics::field("error", full)});
    return Error(render_error_prefix + full);
  }

  fs::path finished = composited;
  if (inputs.output_format == records::ExportFormat::gif) {
    env.emit_stage("encoding");
    finished = work.path() / "output.gif";
    PV_TRY_STATUS(env.encode_gif(composited, finished, *inputs.params.cancel_flag));
  }

  if (inputs.params.cancel_flag->load(std::memory_order_relaxed)) return Error(pv::export_cancelled_text);

  env.emit_stage("saving");
  // The folder lies beside the output, so this rename never crosses a volume.
  if (std::rename(finished.c_str(), output.c_str()) != 0) return Error(export_save_error(system_error_message(errno)));
  return ok();
}

}  // namespace pv::export_command
