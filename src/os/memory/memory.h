#pragma once
// The process's memory as the system sees it.
//
// Threads: any.

#include <cstdint>
#include <optional>

namespace pv::os {

// Hands the allocator's free memory back to the system (glibc keeps what a recording's or an export's
// threads freed in their arenas, tens of megabytes each time). Call after such work has ended; costs a few
// milliseconds, so never on the UI thread.
void return_free_memory();

// The resident set size in bytes of this process (pid 0) or another (VmRSS of /proc/<pid>/status); nothing
// when it cannot be read.
std::optional<uint64_t> resident_bytes(int pid = 0);

}  // namespace pv::os
