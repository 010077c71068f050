#include "transcription/openmp_wait_policy.h"

#include <cstdlib>

#include "os/process/start_environment.h"

namespace pv::transcription {
namespace {
constexpr const char* wait_policy_variable = "OMP_WAIT_POLICY";
}  // namespace

void start_with_passive_openmp_wait(char** argv) {
  os::restart_with_variable_unless_set(argv, wait_policy_variable, "passive");
}

std::string openmp_wait_policy() {
  const char* policy = std::getenv(wait_policy_variable);
  return policy ? policy : "";
}

}  // namespace pv::transcription
