#pragma once
#include <string_view>

namespace pv {

// The exit code of a process that ends through panic().
inline constexpr int panic_exit_code = 101;

// Writes the message to standard error and ends the process with exit code 101. Only for failures that leave
// the program unable to go on (the shell cannot start, the context cannot be built); never for a command.
[[noreturn]] void panic(std::string_view message);

}  // namespace pv
