#pragma once
// The front end's console lines in the diagnostic log (the `js_log` command). Any thread; never fails.

#include <string_view>

namespace pv::diagnostics {

// level "error" (exactly) logs "JS_ERROR: " + message at error, "warn" logs "JS_WARN: " at warn, anything
// else "JS_LOG: " at info; target vireoscope_lib::commands. Line breaks in the message become indented
// continuation lines, so a page cannot forge entries of its own.
void js_log(std::string_view level, std::string_view message);

}  // namespace pv::diagnostics
