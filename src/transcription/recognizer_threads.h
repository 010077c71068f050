#pragma once
// How many threads the recogniser runs on. On cores that are free: as many as the cores this process may run
// on, up to four. whisper.cpp's own choice, min(4, hardware threads), ignores that a process may be held to
// fewer cores (taskset, a container's cpuset); more threads than such free cores make every barrier wait for a
// thread that is not running. On cores that other work keeps busy: four, whatever their number. The scheduler
// then shares each core between runnable threads, and fewer threads of ours got a smaller share and finished
// later (two cores beside two busy processes: 118 s with two threads, 94 s with four; waiting passively, see
// openmp_wait_policy.h). Pure; any thread.

namespace pv::transcription {

// More threads stop paying at this count for whisper's matrix sizes; whisper-cli's default stops there too.
inline constexpr int most_recognizer_threads = 4;
// From this share of the usable cores' time spent on other work on, the cores count as busy.
inline constexpr double busy_cores_share = 0.5;

// `busy_share`: how much of the usable cores' time other work took just before (0..1).
int recognizer_threads(int usable_cores, double busy_share);

}  // namespace pv::transcription
