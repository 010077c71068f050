#pragma once
// The program's own options, answered before anything opens a display: `--help` and `--version` work on a
// console, over ssh and in package checks. Anything else a launcher might pass is refused with a usage hint
// rather than ignored, so a mistyped option is seen at once.

#include <string>
#include <string_view>
#include <vector>

namespace pv::app {

struct CommandLineAnswer {
  bool run = true;  // false: the process ends with exit_code after printing
  int exit_code = 0;
  std::string out;  // for standard output
  std::string err;  // for standard error
};

struct ProgramNames {
  std::string_view command;  // as typed: pennyvale
  std::string_view product;  // Pennyvale
  std::string_view version;
  std::string_view identifier;  // names the data folder
};

// `args` are the arguments after the program's name.
CommandLineAnswer answer_command_line(const std::vector<std::string_view>& args, const ProgramNames& names);

// Prints what the answer holds; false when standard output could not take it (a closed pipe, a full disk).
bool print_command_line_answer(const CommandLineAnswer& answer);

}  // namespace pv::app
