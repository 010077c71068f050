#pragma once
// Runs one encoder-tool child of an export (the audio probe and mux, the GIF conversion, the camera transcode)
// while watching the export's cancel flag: standard input from the null device, standard output and standard
// error drained to their ends by reader threads of their own, a poll every 50 ms, and on cancel the child
// killed and reaped. A non-zero exit is a result, judged by the caller, never an error.
//
// Threads: blocks the calling thread until the child has ended and both pipes are drained; the flag may be
// set from any other thread at any time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.h"
#include "export/cancel_flag.h"
#include "os/process/process.h"

namespace pv::export_tools {

// A prepared child: the program (the encoder tool from ffmpeg_path) and its arguments, one item each.
struct ExportChildCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
};

// Everything the child left: how it ended and every byte it wrote, exactly as written.
struct ExportChildOutput {
  os::ExitStatus status;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// Why a run produced no output, so callers can tell a cancellation from a tool that would not start.
enum class ChildErrorKind {
  interrupted,  // the export was cancelled: "operation interrupted"
  other,        // the runner itself could not go on (a reader thread that would not start)
  system,       // the system refused: the child could not be started or watched
};

struct ExportChildError {
  ChildErrorKind kind = ChildErrorKind::other;
  std::string text;
  [[nodiscard]] Error to_error() const { return Error(text); }
};

inline constexpr const char* interrupted_text = "operation interrupted";

// The outcome of run_export_child: the output, or the error with its kind.
class ExportChildResult {
public:
  ExportChildResult(ExportChildOutput output) : state_(std::move(output)) {}
  ExportChildResult(ExportChildError error) : state_(std::move(error)) {}
  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  [[nodiscard]] const ExportChildOutput& value() const { return std::get<0>(state_); }
  const ExportChildOutput* operator->() const { return &value(); }
  [[nodiscard]] const ExportChildError& error() const { return std::get<1>(state_); }

private:
  std::variant<ExportChildOutput, ExportChildError> state_;
};

// How often the waiting thread looks at the cancel flag: a cancel ends the child within one interval.
inline constexpr std::chrono::milliseconds child_poll_interval{50};

ExportChildResult run_export_child(const ExportChildCommand& command, const ExportCancelFlag& cancel);

}  // namespace pv::export_tools
