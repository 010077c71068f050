#pragma once
// The test windows' side of their standard input: lines from the test, each a request.

#include <poll.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace pv::testing {

// Waits up to timeout_ms for standard input and calls `on_count` for each complete line "count"; false once
// standard input has closed (the test is done with the window). `input` keeps a line that came in parts.
inline bool serve_requests(std::string& input, int timeout_ms, const std::function<void()>& on_count) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  if (::poll(&fd, 1, timeout_ms) <= 0) return true;
  char buffer[64];
  const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got <= 0) return false;
  input.append(buffer, static_cast<size_t>(got));
  for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
    if (input.compare(0, end, "count") == 0) on_count();
  }
  return true;
}

}  // namespace pv::testing
