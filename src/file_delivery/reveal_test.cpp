#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "file_delivery/reveal.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "os/shell/file_manager.h"

namespace fs = std::filesystem;
using pv::file_delivery::open_folder;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool wait_for_text(const fs::path& p, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!read_all(p).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// An `xdg-open` stand-in first on the search path that logs what it is asked to open, and a session bus address
// for the test's lifetime.
class Reveal : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path);
    fs::create_directory(root_ / "bin");
    std::ofstream(root_ / "bin" / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (root_ / "opened").string()
                                             << "'\n";
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
    save("PATH");
    save("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("PATH", ((root_ / "bin").string() + ":" + saved_[0].second.value_or("/usr/bin:/bin")).c_str(), 1);
    set_bus("unix:path=" + (root_ / "no-bus").string());
    std::ofstream(root_ / "a b'c.mp4") << "x";
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void save(const std::string& name) {
    const char* v = ::getenv(name.c_str());
    saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  void set_bus(const std::string& address) { ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1); }

  pv::os::ScopedTempDir dir_{"pv-reveal-test"};
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(Reveal, MissingPathStartsNothing) {
  auto missing = open_folder((root_ / "gone.mp4").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Export path does not exist: " + (root_ / "gone.mp4").string());
  EXPECT_EQ(open_folder("").error().to_string(), "Export path does not exist: ");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(root_ / "opened"));
}

TEST_F(Reveal, FolderIsOpened) {
  ASSERT_TRUE(open_folder(root_.string()));
  ASSERT_TRUE(wait_for_text(root_ / "opened"));
  EXPECT_EQ(read_all(root_ / "opened"), root_.string() + "\n");
}

TEST_F(Reveal, FileWithoutAFileManagerOpensItsFolderNeverTheFile) {
  ASSERT_TRUE(open_folder((root_ / "a b'c.mp4").string()));
  ASSERT_TRUE(wait_for_text(root_ / "opened"));
  EXPECT_EQ(read_all(root_ / "opened"), root_.string() + "\n");
}

TEST_F(Reveal, FileIsShownByTheFileManagerOnTheSessionBus) {
  std::string address;
  std::mutex lock;
  pv::os::SpawnOptions bus_options;
  bus_options.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"};
  bus_options.stdout_mode = pv::os::Stdio::pipe;
  bus_options.on_stdout_line = [&](std::string_view line) {
    std::lock_guard g(lock);
    if (address.empty()) address = std::string(line);
  };
  auto bus = pv::os::ChildProcess::spawn(std::move(bus_options));
  ASSERT_TRUE(bus) << bus.error().to_string();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    {
      std::lock_guard g(lock);
      if (!address.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  set_bus(address);

  std::atomic<bool> ready{false};
  pv::os::SpawnOptions stub_options;
  stub_options.argv = {PV_BINARY_DIR "/tests/pv_file_manager_stub", (root_ / "shown").string()};
  stub_options.stdout_mode = pv::os::Stdio::pipe;
  stub_options.on_stdout_line = [&](std::string_view line) {
    if (line == "ready") ready = true;
  };
  auto stub = pv::os::ChildProcess::spawn(std::move(stub_options));
  ASSERT_TRUE(stub) << stub.error().to_string();
  while (!ready) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ASSERT_TRUE(open_folder((root_ / "a b'c.mp4").string()));
  ASSERT_TRUE(wait_for_text(root_ / "shown"));
  EXPECT_EQ(read_all(root_ / "shown"), "file://" + root_.string() + "/a%20b%27c.mp4\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(root_ / "opened"));
  (void)stub->kill();
  (void)bus->kill();
}

TEST(FileUri, PercentEncodesTheUnsafe) {
  EXPECT_EQ(pv::shell::file_uri("/home/u/a b'c.mp4"), "file:///home/u/a%20b%27c.mp4");
  EXPECT_EQ(pv::shell::file_uri("/x/\xC3\xA9(1)!.gif"), "file:///x/%C3%A9%281%29%21.gif");
}
