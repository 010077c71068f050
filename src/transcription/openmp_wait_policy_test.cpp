// A program that runs the engine starts its OpenMP runtime with passive waiting unless the user chose a
// policy. The probe starts as the program does, with libgomp's report of the settings it loaded with, where
// passive waiting shows as a spin count of 0 (unset, libgomp spins 300000 times first).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "os/process/process.h"

namespace pv::transcription {
namespace {

// The spin count of the last report: a program started over reports once for each start.
std::string last_spin_count(const std::string& report) {
  const std::string key = "GOMP_SPINCOUNT = '";
  size_t at = report.rfind(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return report.substr(at, report.find('\'', at) - at);
}

TEST(OpenmpWaitPolicy, TheRuntimeStartsPassiveUnlessTheUserChoseAPolicy) {
  struct Case {
    std::optional<std::string> user_policy;
    const char* policy;
    const char* spin_count;
  };
  const Case cases[] = {
      {std::nullopt, "passive", "0"},
      {"passive", "passive", "0"},
      {"active", "active", "30000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_policy.value_or("unset"));
    os::SpawnOptions options;
    options.argv = {std::string(PV_BINARY_DIR) + "/bin/openmp_wait_policy_probe"};
    options.stdout_mode = os::Stdio::pipe;
    options.stderr_mode = os::Stdio::pipe;
    options.environment = {{"OMP_DISPLAY_ENV", "verbose"}, {"OMP_WAIT_POLICY", c.user_policy}};
    auto child = os::ChildProcess::spawn(std::move(options));
    ASSERT_TRUE(child) << child.error().to_string();
    auto status = child->wait();
    ASSERT_TRUE(status && status->success());
    EXPECT_EQ(child->stdout_text(), std::string(c.policy) + "\n");
    EXPECT_EQ(last_spin_count(child->stderr_text()), c.spin_count) << child->stderr_text();
  }
}

}  // namespace
}  // namespace pv::transcription
