#pragma once
// The one filter of the diagnostic log: comma-separated directives `target=level`, `target` or `level`.
// An event is admitted by the directive with the longest target that begins the event's target (a directive
// without a target matches every event, least specifically); no matching directive means not admitted.
// Levels: off, error, warn, info, debug, trace (any case) or 0 to 5. A bare target admits everything.
//
// Immutable after construction; safe to read from any thread.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "diagnostics/log_level.h"

namespace pv::diagnostics {

// The filter when the environment gives none (or one that cannot be read): the program's own targets
// (all begin with "vireoscope") at info and above, nothing from other components.
inline constexpr std::string_view default_filter_text = "vireoscope=info";
// The environment variable whose value replaces the default filter.
inline constexpr const char* filter_env_var = "PENNYVALE_LOG";

class LogFilter {
public:
  // Fails with a text that names the directive that cannot be read.
  static Result<LogFilter> parse(std::string_view text);
  static LogFilter default_filter();
  // The filter from the variable's value: unset, empty or unreadable gives the default.
  static LogFilter from_env_value(const char* value);
  static LogFilter from_environment();

  bool admits(std::string_view target, Level level) const;

private:
  struct Directive {
    std::string target;  // empty: every target
    int max;             // the most verbose level admitted (Level's value); 0: off
  };
  std::vector<Directive> directives_;
};

}  // namespace pv::diagnostics
