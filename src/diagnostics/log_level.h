#pragma once
// Levels of the diagnostic log, most severe first; a filter admits an event at or above its level.

#include <optional>
#include <string_view>

namespace pv::diagnostics {

enum class Level { error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

// The level as a line shows it: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

}  // namespace pv::diagnostics
