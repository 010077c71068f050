#pragma once
// The GIF form of an export: the rendered MP4 converted by the encoder tool at 15 frames per second, each side
// at most 960 pixels (never enlarged), one palette per frame, looping forever, no audio.
//
// Threads: blocks the calling thread (the export's render task) until the tool has ended; a cancel kills it.

#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "export/cancel_flag.h"

namespace pv::export_tools {

// The tool's arguments, without the program.
std::vector<std::string> gif_arguments(const std::filesystem::path& input, const std::filesystem::path& output);

// Fails with "Unable to start GIF encoder: " and the runner's text (also "operation interrupted" on cancel), or
// with "GIF encoding failed: " and the tool's whole standard error.
Status encode_gif(const std::filesystem::path& input, const std::filesystem::path& output,
                  const ExportCancelFlag& cancel);

}  // namespace pv::export_tools
