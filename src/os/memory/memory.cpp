#include "os/memory/memory.h"

#include <malloc.h>

#include <fstream>
#include <string>
#include <string_view>

namespace pv::os {
namespace {

// glibc's own starting values, held fixed: a block of 128 KiB or more is mapped on its own and unmapped when
// freed, and an arena whose free top passes 128 KiB shrinks at the next free. Pooled frame buffers are reused,
// so the mapping cost falls on a pool's first frames only.
constexpr int kFixedThresholdBytes = 128 * 1024;

// Arenas the threads share. glibc makes up to 8 per core, one for each thread that allocates while the others
// are busy, and each keeps a few megabytes of freed memory that the trim cannot return; the pools' and each
// export's threads took a new one export after export. Eight keep contention low for the few threads that
// allocate at a frame's pace.
constexpr int kMaxArenas = 8;

// A field of /proc/<pid>/status given in kB ("VmRSS:    123456 kB"), in bytes.
std::optional<uint64_t> status_kilobytes_field(int pid, std::string_view field) {
  std::ifstream status(pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.size() <= field.size() || line.compare(0, field.size(), field) != 0 || line[field.size()] != ':') continue;
    return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return std::nullopt;
}

}  // namespace

void return_freed_memory_promptly() {
  // Setting either threshold also stops glibc from moving both of them by itself.
  (void)::mallopt(M_MMAP_THRESHOLD, kFixedThresholdBytes);
  (void)::mallopt(M_TRIM_THRESHOLD, kFixedThresholdBytes);
  (void)::mallopt(M_ARENA_MAX, kMaxArenas);
}

void return_free_memory() { (void)::malloc_trim(0); }

std::optional<uint64_t> resident_bytes(int pid) { return status_kilobytes_field(pid, "VmRSS"); }

std::optional<uint64_t> anonymous_resident_bytes(int pid) { return status_kilobytes_field(pid, "RssAnon"); }

}  // namespace pv::os
