// flintwick: the companion console program. On this platform it only says where it is supported.

#include <cerrno>
#include <cstdio>
#include <cstring>

int main() {
  static const char message[] = "Flintwick is only supported on macOS\n";
  bool written = std::fputs(message, stdout) >= 0;
  // The bytes may sit in the buffer until the flush: a full disk or a closed pipe shows up here.
  written = (std::fflush(stdout) == 0) && written;
  if (!written) {
    std::fprintf(stderr, "flintwick: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
