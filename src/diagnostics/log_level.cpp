#include "diagnostics/log_level.h"

namespace pv::diagnostics {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error:
      return "ERROR";
    case Level::warn:
      return "WARN";
    case Level::info:
      return "INFO";
    case Level::debug:
      return "DEBUG";
    case Level::trace:
      return "TRACE";
  }
  return "INFO";
}

}  // namespace pv::diagnostics
