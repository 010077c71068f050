#include "common/panic.h"

#include <cstdio>
#include <cstdlib>

namespace pv {

void panic(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(panic_exit_code);
}

}  // namespace pv
