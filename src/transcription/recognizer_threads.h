#pragma once
// How many threads the recogniser runs on: as many as the cores this process may run on, up to four.
// whisper.cpp's own choice, min(4, hardware threads), ignores that a process may be held to fewer cores
// (taskset, a container's cpuset); more threads than such cores make every barrier wait for a thread that is
// not running. Other work on the same cores is no reason for fewer: the scheduler shares a core between
// runnable threads, so on a machine busy with as many processes as cores four threads of ours still finish
// about twice as fast as one (waiting passively, see openmp_wait_policy.h). Pure; any thread.

namespace pv::transcription {

// More threads stop paying at this count for whisper's matrix sizes; whisper-cli's default stops there too.
inline constexpr int most_recognizer_threads = 4;

int recognizer_threads(int usable_cores);

}  // namespace pv::transcription
