#pragma once
// Thread names as the system shows them (/proc/<pid>/task/<tid>/comm, top -H, perf), so a profile of a
// recording tells the capture, the encoder and the rest apart. A thread a named thread starts takes its name.
//
// Threads: each call names the calling thread only.

#include <pthread.h>

#include <array>

namespace pv::os {

// At most 15 characters are kept.
inline void name_this_thread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Names the calling thread while it lives, then gives the old name back: threads a library starts meanwhile
// keep the name.
class ScopedThreadName {
public:
  explicit ScopedThreadName(const char* name) {
    if (pthread_getname_np(pthread_self(), old_.data(), old_.size()) != 0) old_[0] = '\0';
    name_this_thread(name);
  }
  ~ScopedThreadName() {
    if (old_[0] != '\0') name_this_thread(old_.data());
  }
  ScopedThreadName(const ScopedThreadName&) = delete;
  ScopedThreadName& operator=(const ScopedThreadName&) = delete;

private:
  std::array<char, 16> old_{};
};

}  // namespace pv::os
