#pragma once
// How busy the cores this process may run on are: the share of their time spent not idle over a short window,
// from the kernel's per-core counters in /proc/stat. 0 when it cannot be read.
//
// Threads: any (it sleeps for the window).

#include <sched.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace pv::os {

namespace core_load_detail {

struct CoreTimes {
  unsigned long long idle = 0, total = 0;
};

// The idle and total times of each core in the affinity set, by core number.
inline std::map<int, CoreTimes> usable_core_times() {
  std::map<int, CoreTimes> times;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return times;
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::istringstream fields(line.substr(3));
    int core = -1;
    fields >> core;
    if (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &set)) continue;
    // user nice system idle iowait irq softirq steal: idle and iowait are the core's idle time.
    unsigned long long value = 0, idle = 0, total = 0;
    for (int i = 0; i < 8 && fields >> value; ++i) {
      total += value;
      if (i == 3 || i == 4) idle += value;
    }
    times[core] = {idle, total};
  }
  return times;
}

}  // namespace core_load_detail

inline double usable_cores_busy_share(std::chrono::milliseconds window = std::chrono::milliseconds(200)) {
  const auto before = core_load_detail::usable_core_times();
  std::this_thread::sleep_for(window);
  const auto after = core_load_detail::usable_core_times();
  unsigned long long idle = 0, total = 0;
  for (const auto& [core, end] : after) {
    const auto start = before.find(core);
    if (start == before.end() || end.total < start->second.total) continue;
    idle += end.idle - start->second.idle;
    total += end.total - start->second.total;
  }
  if (total == 0) return 0;
  return 1.0 - static_cast<double>(idle) / static_cast<double>(total);
}

}  // namespace pv::os
