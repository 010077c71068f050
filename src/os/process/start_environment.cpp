#include "os/process/start_environment.h"

#include <unistd.h>

#include <cstdlib>

namespace pv::os {

void restart_with_variable_unless_set(char** argv, const char* name, const char* value) {
  if (std::getenv(name) != nullptr || argv == nullptr || argv[0] == nullptr) return;
  if (::setenv(name, value, 0) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Still here: the program could not be started over; it runs on with the library's default.
}

}  // namespace pv::os
