#pragma once
// What the model operations need of the running application, gathered so that tests can replace each piece:
// the data folder, the emit of events to every window, the diagnostic log, the runtime's pools and the
// transfer limits. The application builds one at start-up; the operations only read it, from any thread.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "net/http_client.h"
#include "transcription/backed_up_replace.h"

namespace pv::runtime {
class Runtime;
}

namespace pv::transcription {

struct TranscriptionEnv {
  std::function<Result<std::filesystem::path>()> app_data_dir;
  // Emits an event to every window, its payload written as compact JSON text (the records keep their key
  // order); a failure is ignored by the callers.
  std::function<Status(const std::string& name, const std::string& payload_json)> emit;
  // An error line of the diagnostic log.
  std::function<void(std::string_view message)> log_error;
  // The information line with which a transcription starts: engine id, audio path and model path.
  std::function<void(std::string_view engine, const std::filesystem::path& source, const std::filesystem::path& model)>
      log_transcription_start;
  // Records a usage event by name (never blocks, never fails).
  std::function<void(std::string_view name)> record_usage_event;
  runtime::Runtime* runtime = nullptr;
  std::chrono::milliseconds connect_limit = net::default_connect_limit;
  std::chrono::milliseconds stall_limit = net::default_stall_limit;
  // Renames the finished download over the model file; tests make it fail.
  RenameFn install_rename = rename_path;
};

}  // namespace pv::transcription
