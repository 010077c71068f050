#pragma once
// The long body of one export: renders into a private ".tmpXXXXXX" folder beside the output, converts to GIF
// when asked, and moves the finished file over the output path with one replacing rename. The folder goes with
// everything in it on every way out, so a failed or cancelled export leaves the output path as it was.
// Reports its stage with "export-stage" ("rendering", "encoding" for a GIF, "saving"); the render loop sends
// the percentages.
//
// Threads: runs on one blocking-pool thread from start to end; the cancel flag is read without a lock.

#include <filesystem>
#include <functional>
#include <string>

#include "common/error.h"
#include "export/cancel_flag.h"
#include "export/command/export_render_inputs.h"

namespace pv::export_command {

inline constexpr const char* invalid_output_folder_text = "Invalid output folder";
inline constexpr const char* render_error_prefix = "Render error: ";

using GifEncoder = std::function<Status(const std::filesystem::path& input, const std::filesystem::path& output,
                                        const pv::ExportCancelFlag& cancel)>;

struct RenderTaskEnv {
  RenderLoop render_loop;
  GifEncoder encode_gif;  // export_tools::encode_gif in the program
  // Sends "export-stage" with its text; failures are the caller's to ignore.
  std::function<void(const std::string& stage)> emit_stage;
};

// "Failed to save export: " and the system's text.
std::string export_save_error(const std::string& system_text);

Status export_render_task(const ExportRenderInputs& inputs, const RenderTaskEnv& env);

}  // namespace pv::export_command
