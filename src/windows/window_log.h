#pragma once
// Where the window operations write their log lines: the diagnostic log (target vireoscope_lib::commands) in
// the program, a recorder in tests.

#include <functional>
#include <initializer_list>
#include <string_view>

#include "diagnostics/log_level.h"
#include "diagnostics/log_line.h"

namespace pv::windows {

using WindowLog =
    std::function<void(diagnostics::Level, std::string_view message, std::initializer_list<diagnostics::Field>)>;

// The program's: the diagnostic log with the command module's target.
WindowLog diagnostic_window_log();

}  // namespace pv::windows
