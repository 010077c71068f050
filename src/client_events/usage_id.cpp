#include "client_events/usage_id.h"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace pv::client_events {
namespace {

std::mt19937_64 seeded_generator() {
  std::seed_seq::result_type words[8] = {};
  size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(words);
  while (got < sizeof words) {
    const ssize_t n = getrandom(bytes + got, sizeof words - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof words) {
    // No kernel source (a very old kernel or a seccomp filter): the library's device is the next best.
    std::random_device device;
    for (auto& w : words) w = device();
  }
  std::seed_seq seq(std::begin(words), std::end(words));
  return std::mt19937_64(seq);
}

}  // namespace

std::string new_usage_id() {
  thread_local std::mt19937_64 generator = seeded_generator();
  const uint64_t high = generator();
  const uint64_t low = generator();
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return std::string(text, 32);
}

}  // namespace pv::client_events
