#pragma once
// The number of cores this process may run on (its affinity, e.g. under taskset or in a container's cpuset),
// at least 1. std::thread::hardware_concurrency() counts the machine's cores instead.
//
// Threads: any.

#include <sched.h>

#include <thread>

namespace pv::os {

inline int usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace pv::os
