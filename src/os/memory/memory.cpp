#include "os/memory/memory.h"

#include <malloc.h>

#include <fstream>
#include <string>

namespace pv::os {

void return_free_memory() { (void)::malloc_trim(0); }

std::optional<uint64_t> resident_bytes(int pid) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    return std::stoull(line.substr(6)) * 1024;  // "VmRSS:    123456 kB"
  }
  return std::nullopt;
}

}  // namespace pv::os
