#pragma once
// Percentage progress of an export as the front end receives it: the "export-progress" payload and the
// render loop's emitter, which never shows a finished export (the export command sends 100 itself).
//
// Threads: export_progress_payload is pure; emit_export_progress runs on the export's thread and calls the
// emitter's sink there.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace pv::export_render {

// Where events go: the application's emitter in the program (`app.emit(name, payload)`), a recorder in tests.
// A failure to deliver is the sink's business; the export goes on.
using ExportEventSink = std::function<void(const std::string& name, const nlohmann::json& payload)>;

struct ExportProgressEmitter {
  ExportEventSink sink;  // may be empty: progress is then only logged
  uint64_t total_frames = 0;
  bool gif_output = false;  // a GIF conversion follows the render
};

inline constexpr const char* export_progress_event = "export-progress";

// {"percent": clamp(percent, 0, 100), "currentFrame": round(percent / 100 x total) within 0..total,
//  "totalFrames": total}; a percent that is not a number is sent as null with currentFrame 0.
nlohmann::json export_progress_payload(double percent, uint64_t total_frames);

// Shows 0.9 x percent for a GIF export, else min(percent, 99); logs "export progress: {:.2}% ({}/{})" and
// sends "export-progress".
void emit_export_progress(const ExportProgressEmitter& emitter, double percent);

}  // namespace pv::export_render
