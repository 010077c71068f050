#include "diagnostics/js_log.h"

#include <string>

#include "diagnostics/diagnostic_log.h"

namespace pv::diagnostics {

void js_log(std::string_view level, std::string_view message) {
  if (level == "error") {
    log(Level::error, target_commands, std::string("JS_ERROR: ").append(message));
  } else if (level == "warn") {
    log(Level::warn, target_commands, std::string("JS_WARN: ").append(message));
  } else {
    log(Level::info, target_commands, std::string("JS_LOG: ").append(message));
  }
}

}  // namespace pv::diagnostics
