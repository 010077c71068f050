#pragma once
// The process's memory as the system sees it.
//
// Threads: any.

#include <cstdint>
#include <optional>

namespace pv::os {

// Makes the allocator give freed memory back to the system as it goes, for the life of the process. Call once
// at start, before the work that allocates frames. glibc otherwise raises its trim and mmap thresholds each
// time a large block is freed, after which frame-sized blocks come from the per-thread arenas, and the freed
// top of a thread's arena stays resident: malloc_trim never shrinks a thread arena's top. Every recording and
// export left tens of megabytes behind that way. Also caps the number of arenas, each of which keeps some
// freed memory of its own.
void return_freed_memory_promptly();

// Hands the allocator's free memory back to the system (the free pages inside every arena, and the top of the
// main one). Call after a recording or an export has ended; costs a few milliseconds, so never on the UI
// thread.
void return_free_memory();

// The resident set size in bytes of this process (pid 0) or another (VmRSS of /proc/<pid>/status); nothing
// when it cannot be read.
std::optional<uint64_t> resident_bytes(int pid = 0);

// The anonymous part of it (RssAnon): the heaps, stacks and private maps, without the shared libraries' pages,
// which the system drops and reloads with the machine's memory pressure.
std::optional<uint64_t> anonymous_resident_bytes(int pid = 0);

}  // namespace pv::os
