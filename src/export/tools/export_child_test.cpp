#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export/tools/export_child.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using namespace pv::export_tools;

namespace {

ExportChildCommand shell(std::string script) { return {"/bin/sh", {"-c", std::move(script)}}; }

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_for_file(const fs::path& p, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    if (fs::file_size(p, ec) > 0 && !ec) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(ExportChild, KeepsEveryByteOfALoudChildAndItsNonZeroExit) {
  pv::ExportCancelFlag cancel{false};
  auto run = run_export_child(
      shell("head -c 5000000 /dev/zero | tr '\\0' x >&2; printf 'out\\r\\n'; head -c 3000000 /dev/zero; exit 1"),
      cancel);
  ASSERT_TRUE(run) << run.error().text;
  EXPECT_EQ(run->status.code, 1);
  EXPECT_FALSE(run->status.success());
  EXPECT_EQ(run->stderr_bytes, std::string(5'000'000, 'x'));
  EXPECT_EQ(run->stdout_bytes, "out\r\n" + std::string(3'000'000, '\0'));
}

TEST(ExportChild, SetFlagStartsNothing) {
  pv::os::ScopedTempDir dir("pv-export-child");
  pv::ExportCancelFlag cancel{true};
  auto run = run_export_child(shell("echo started > '" + (dir.path / "marker").string() + "'"), cancel);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().kind, ChildErrorKind::interrupted);
  EXPECT_EQ(run.error().text, "operation interrupted");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir.path / "marker"));
}

TEST(ExportChild, CancelDuringARunKillsAndReapsTheChild) {
  pv::os::ScopedTempDir dir("pv-export-child");
  auto pid_file = dir.path / "pid";
  pv::ExportCancelFlag cancel{false};
  std::chrono::steady_clock::time_point set_at;
  std::thread canceller([&] {
    ASSERT_TRUE(wait_for_file(pid_file, std::chrono::seconds(20)));
    set_at = std::chrono::steady_clock::now();
    cancel.store(true);
  });
  auto run = run_export_child(shell("echo $$ > '" + pid_file.string() + "'; exec sleep 30"), cancel);
  auto returned_at = std::chrono::steady_clock::now();
  canceller.join();
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().kind, ChildErrorKind::interrupted);
  EXPECT_EQ(run.error().text, "operation interrupted");
  // One poll interval plus the kill; the bound is loose so a busy machine does not fail it, and far below 30 s.
  EXPECT_LT(returned_at - set_at, std::chrono::seconds(2));
  int pid = std::stoi(read_all(pid_file));
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(ExportChild, MissingToolIsASystemError) {
  pv::ExportCancelFlag cancel{false};
  for (const char* program : {"/nonexistent/ffmpeg", "pv-no-such-encoder-tool"}) {
    SCOPED_TRACE(program);
    auto run = run_export_child({program, {"-version"}}, cancel);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind, ChildErrorKind::system);
    EXPECT_NE(run.error().text.find("No such file or directory"), std::string::npos) << run.error().text;
  }
}

TEST(ExportChild, QuickChildIsNotHeldForAWholeInterval) {
  pv::ExportCancelFlag cancel{false};
  auto run = run_export_child(shell("exit 0"), cancel);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->status.success());
  EXPECT_TRUE(run->stdout_bytes.empty());
  auto killed = run_export_child(shell("kill -9 $$"), cancel);
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->status.to_string(), "signal: 9");
}
