#pragma once
// Whether the processor has the vector instructions a step built for them needs (those steps live in files of
// their own, built for those instructions alone, and are called only where this says yes).
//
// Threads: any.

namespace pv::os {

inline bool processor_has_avx2() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

}  // namespace pv::os
