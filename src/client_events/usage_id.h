#pragma once
// Identifiers of usage events, program runs and installations: 128 random bits as 32 lower-case hexadecimal
// digits. Unique, not secret: each thread draws from its own generator, seeded once from the kernel's random
// source (never from the clock, so two threads or two runs started together still differ).

#include <string>

namespace pv::client_events {

// Any thread; never blocks after the thread's first call.
std::string new_usage_id();

}  // namespace pv::client_events
