#include "windows/window_log.h"

#include "diagnostics/diagnostic_log.h"

namespace pv::windows {

WindowLog diagnostic_window_log() {
  return [](diagnostics::Level level, std::string_view message, std::initializer_list<diagnostics::Field> fields) {
    diagnostics::log(level, diagnostics::target_commands, message, fields);
  };
}

}  // namespace pv::windows
