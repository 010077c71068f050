#include "lib/command_line.h"

#include <cstdio>

namespace pv::app {
namespace {

// The exit status of a usage error, as getopt-based programs use it.
constexpr int usage_error_exit_code = 2;

std::string help_text(const ProgramNames& names) {
  const std::string command(names.command);
  return "Usage: " + command + " [OPTION]\n" + std::string(names.product) +
         ": record the screen, a window or an area and edit it into a finished video.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n"
         "\n"
         "Without an option it opens its toolbar on the X display named by DISPLAY.\n"
         "Projects and logs: $XDG_DATA_HOME/" +
         std::string(names.identifier) +
         " (~/.local/share when unset).\n"
         "Exports go to the videos folder (xdg-user-dir VIDEOS) unless another is chosen.\n"
         "See " +
         command + "(1) for the environment settings.\n";
}

}  // namespace

CommandLineAnswer answer_command_line(const std::vector<std::string_view>& args, const ProgramNames& names) {
  const std::string command(names.command);
  for (std::string_view arg : args) {
    if (arg == "-h" || arg == "--help") {
      return {false, 0, help_text(names), ""};
    }
    if (arg == "-V" || arg == "--version") {
      return {false, 0, std::string(names.product) + " " + std::string(names.version) + "\n", ""};
    }
    // WebKitWebDriver starts the program with this; whether automation is allowed is the environment's word.
    if (arg == "--automation") continue;
    const std::string what = !arg.empty() && arg[0] == '-' ? "unknown option" : "unexpected argument";
    return {
        false, usage_error_exit_code, "",
        command + ": " + what + " '" + std::string(arg) + "'\nTry '" + command + " --help' for more information.\n"};
  }
  return {};
}

bool print_command_line_answer(const CommandLineAnswer& answer) {
  if (!answer.err.empty()) {
    std::fwrite(answer.err.data(), 1, answer.err.size(), stderr);
    std::fflush(stderr);
  }
  if (answer.out.empty()) return true;
  const bool written = std::fwrite(answer.out.data(), 1, answer.out.size(), stdout) == answer.out.size();
  return std::fflush(stdout) == 0 && written;
}

}  // namespace pv::app
