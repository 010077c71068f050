// Writes the front end's typed command table (commands_ts.h) to the file named on the command line, or to
// standard output. Exit code 1 when the tables disagree, 2 when the file cannot be written.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "commands/commands_ts.h"

int main(int argc, char** argv) {
  pv::Result<std::string> text = pv::commands::commands_ts();
  if (!text) {
    std::cerr << "pv_commands_ts: " << text.error().to_string() << "\n";
    return 1;
  }
  if (argc < 2) {
    std::cout << *text;
    return 0;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *text;
  out.close();
  if (!out) {
    std::cerr << "pv_commands_ts: cannot write " << argv[1] << "\n";
    return 2;
  }
  return 0;
}
