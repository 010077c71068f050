#pragma once
// As many CPU-bound processes as this process may use cores, for the tests and benchmarks that record on a
// busy machine.

#include <sched.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>

#include "os/process/process.h"

namespace pv::testing {

// The cores this process may run on (its affinity, as taskset leaves it).
inline unsigned usable_core_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// As many CPU-bound processes as this process may use cores, at normal priority, until this goes (stopped by
// PID). Under taskset they share its cores.
class BusyMachine {
public:
  BusyMachine() {
    os::SpawnOptions options;
    options.argv = {"stress-ng", "--cpu", std::to_string(usable_core_count()), "--timeout", "1800", "--quiet"};
    auto child = os::ChildProcess::spawn(std::move(options));
    if (child) child_.emplace(std::move(*child));
  }
  bool running() const { return child_.has_value(); }

private:
  std::optional<os::ChildProcess> child_;
};

}  // namespace pv::testing
