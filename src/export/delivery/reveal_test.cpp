#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "export/delivery/reveal.h"
#include "os/fs/scoped_temp_dir.h"
#include "common/error_codes.h"
#include "os/process/process.h"
#include "os/shell/file_manager.h"

namespace fs = std::filesystem;
using pv::export_delivery::open_folder;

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

// open_folder's answer, waited for.
pv::Status revealed(const std::string& path) {
  auto answer = std::make_shared<std::promise<pv::Status>>();
  auto settled = answer->get_future();
  open_folder(path, [answer](pv::Status shown) { answer->set_value(std::move(shown)); });
  if (settled.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return pv::Error("no answer");
  return settled.get();
}

// An `xdg-open` stand-in first on the search path that logs what it is asked to open, and a session bus address
// for the test's lifetime.
class Reveal : public ::testing::Test {
protected:
  void SetUp() override {
    root_ = fs::canonical(dir_.path);
    fs::create_directory(root_ / "bin");
    opener("");
    save("PATH");
    save("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("PATH", ((root_ / "bin").string() + ":" + saved_[0].second.value_or("/usr/bin:/bin")).c_str(), 1);
    set_bus("unix:path=" + (root_ / "no-bus").string());
    std::ofstream(root_ / "a b'c.mp4") << "x";
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void save(const std::string& name) {
    const char* v = ::getenv(name.c_str());
    saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  // The stand-in logs what it is asked to open, then runs `then` (its exit status is the opener's).
  void opener(const std::string& then) {
    std::ofstream(root_ / "bin" / "xdg-open")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (root_ / "opened").string() << "'\n"
        << then << "\n";
    fs::permissions(root_ / "bin" / "xdg-open", fs::perms::owner_all);
  }
  void set_bus(const std::string& address) { ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1); }

  pv::os::ScopedTempDir dir_{"pv-reveal-test"};
  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(Reveal, MissingPathStartsNothing) {
  auto missing = revealed((root_ / "gone.mp4").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Export path does not exist: " + (root_ / "gone.mp4").string());
  EXPECT_EQ(missing.error().code(), pv::error_codes::file_missing);
  EXPECT_EQ(revealed("").error().to_string(), "Export path does not exist: ");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(root_ / "opened"));
}

TEST_F(Reveal, FolderIsOpened) {
  ASSERT_TRUE(revealed(root_.string()));
  ASSERT_TRUE(wait_for_text(root_ / "opened"));
  EXPECT_EQ(read_all(root_ / "opened"), root_.string() + "\n");
}

TEST_F(Reveal, FileWithoutAFileManagerOpensItsFolderNeverTheFile) {
  ASSERT_TRUE(revealed((root_ / "a b'c.mp4").string()));
  ASSERT_TRUE(wait_for_text(root_ / "opened"));
  EXPECT_EQ(read_all(root_ / "opened"), root_.string() + "\n");
}

// Without a file manager, the answer is the opener's: a failure (xdg-open's 3 is "no method available") is
// reported with the code the page says in its own words; one still running after a moment is showing it.
TEST_F(Reveal, TheOpenersOutcomeIsTheAnswer) {
  const struct {
    const char* then;
    const char* target;
    bool shown;
  } cases[] = {
      {"exit 3", "a b'c.mp4", false},
      {"exit 3", "", false},
      {"exit 0", "a b'c.mp4", true},
      {"exec sleep 8", "a b'c.mp4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.then) + " for '" + c.target + "'");
    fs::remove(root_ / "opened");
    opener(c.then);
    auto answer = revealed((root_ / c.target).string());
    EXPECT_EQ(read_all(root_ / "opened"), root_.string() + (*c.target ? "\n" : "/\n"));
    if (c.shown) {
      EXPECT_TRUE(answer) << answer.error().to_string();
      continue;
    }
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code(), pv::error_codes::opener_failed);
    EXPECT_EQ(answer.error().to_string(), "Failed to reveal export in Explorer: failed to open " + root_.string() +
                                              (*c.target ? "" : "/") + ": xdg-open ended with exit code: 3");
  }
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

  ASSERT_TRUE(revealed((root_ / "a b'c.mp4").string()));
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
