// A program that runs the engine as ours do: the wait policy first, then it prints the policy it runs with.
// It links whisper's CPU back end (and so the OpenMP runtime) as ours do, through a call of the library.
#include <whisper.h>

#include <cstdio>

#include "transcription/openmp_wait_policy.h"

int main(int, char** argv) {
  pv::transcription::start_with_passive_openmp_wait(argv);
  std::printf("%s\n", pv::transcription::openmp_wait_policy().c_str());
  return whisper_print_system_info() != nullptr ? 0 : 1;
}
