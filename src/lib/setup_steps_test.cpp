#include "lib/setup_steps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "diagnostics/daily_file_sink.h"
#include "os/fs/fs.h"

namespace pv::app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// One diagnostic log for the whole test program (it can be installed once per process); each test reads what
// was written after its own start, up to a sentinel line it logs last.
class SetupLog {
public:
  static SetupLog& instance() {
    static SetupLog log;
    return log;
  }
  const fs::path& log_dir() const { return log_dir_; }
  void keep(diagnostics::LogWriterGuard guard) {
    if (!guard_) guard_ = std::move(guard);
  }
  size_t size_now() {
    std::error_code ec;
    const auto size = fs::file_size(file(), ec);
    return ec ? 0 : static_cast<size_t>(size);
  }
  // The text from `offset` up to the sentinel line, once the writer thread has written it.
  std::string text_since(size_t offset) {
    const std::string sentinel = "sentinel " + std::to_string(++sentinels_);
    diagnostics::log_info(diagnostics::target_lib, sentinel);
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(file());
      std::stringstream all;
      all << in.rdbuf();
      const std::string text = all.str();
      const auto at = text.find(sentinel);
      if (at != std::string::npos) return text.substr(offset, at - offset);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the sentinel never reached the log";
    return {};
  }
  fs::path file() const { return log_dir_ / diagnostics::daily_log_file_name(std::chrono::system_clock::now()); }

private:
  SetupLog() {
    auto root = os::make_private_temp_dir("pv-setup");
    root_ = root ? *root : fs::temp_directory_path();
    log_dir_ = root_ / "logs";
  }
  ~SetupLog() {
    guard_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_, log_dir_;
  diagnostics::LogWriterGuard guard_;
  int sentinels_ = 0;
};

struct FakeWindow final : SetupWindow {
  std::vector<std::string>* calls;
  bool fail_all = false;
  Result<bool> focused = true;
  explicit FakeWindow(std::vector<std::string>* c) : calls(c) {}
  Status step(const char* name) {
    calls->push_back(name);
    return fail_all ? Status(Error(std::string(name) + " refused")) : ok();
  }
  Result<bool> is_focused() override {
    calls->push_back("is_focused");
    return focused;
  }
  Result<bool> is_visible() override {
    calls->push_back("is_visible");
    if (fail_all) return Error("is_visible refused");
    return false;
  }
  Status set_shadow(bool on) override { return step(on ? "shadow_on" : "shadow_off"); }
  Status show() override { return step("show"); }
  Status focus() override { return step("focus"); }
};

class SetupStepsTest : public ::testing::Test {
protected:
  SetupServices services() {
    SetupServices s;
    s.log_dir = [] { return Result<fs::path>(SetupLog::instance().log_dir()); };
    s.app_data_dir = [] { return Result<fs::path>(fs::path("/data/com.orrindell.pennyvale")); };
    s.keep_log_guard = [](diagnostics::LogWriterGuard g) { SetupLog::instance().keep(std::move(g)); };
    s.main_window = [this]() -> std::unique_ptr<SetupWindow> {
      if (!window_exists) return nullptr;
      auto w = std::make_unique<FakeWindow>(&calls);
      w->fail_all = window_fails;
      w->focused = focus_answer;
      return w;
    };
    s.start_usage_reporting = [this](const fs::path& dir) { calls.push_back("usage:" + dir.string()); };
    s.note_app_foreground = [this] {
      calls.push_back("foreground");
      return true;
    };
    s.allow_recording_roots = [this] {
      calls.push_back("roots");
      return roots_answer;
    };
    s.allow_default_projects_folder = [this] {
      calls.push_back("default_projects");
      return ok();
    };
    s.start_encoder_warmup = [this] { calls.push_back("warmup"); };
    s.log_options = [] {
      diagnostics::LogOptions o;
      o.console_colours = false;
      static std::FILE* quiet = std::fopen("/dev/null", "w");  // the console copy is not under test here
      o.console = quiet;
      return o;
    };
    return s;
  }
  void SetUp() override { offset = SetupLog::instance().size_now(); }

  std::vector<std::string> calls;
  bool window_exists = true, window_fails = false;
  Result<bool> focus_answer = true;
  Status roots_answer = ok();
  size_t offset = 0;
};

TEST_F(SetupStepsTest, RunsEveryStepInOrder) {
  auto s = services();
  ASSERT_TRUE(run_setup_steps(s));
  EXPECT_THAT(calls, ElementsAre("usage:/data/com.orrindell.pennyvale", "is_focused", "foreground", "roots", "warmup",
                                 "is_visible", "shadow_off", "show", "focus"));
  const std::string text = SetupLog::instance().text_since(offset);
  const std::vector<std::string> in_order = {
      " INFO vireoscope_lib::diagnostics: Starting Pennyvale version=\"0.1.51\" os=\"linux\"\n",
      " INFO vireoscope_lib: Window 'main' found successfully\n",
      " INFO vireoscope_lib: Window 'main' visibility state: false\n",
      " INFO vireoscope_lib: Explicitly called window.show()\n",
  };
  size_t at = 0;
  for (const auto& line : in_order) {
    const auto found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << text;
    at = found + line.size();
  }
  // The start line is the first line the hook writes.
  EXPECT_THAT(text.substr(0, text.find('\n')), HasSubstr("Starting Pennyvale")) << text;
}

TEST_F(SetupStepsTest, NoDataFolderMeansNoUsageReporting) {
  auto s = services();
  s.app_data_dir = [] { return Result<fs::path>(Error("no home")); };
  ASSERT_TRUE(run_setup_steps(s));
  EXPECT_THAT(calls, Not(::testing::Contains(::testing::StartsWith("usage:"))));
  const std::string text = SetupLog::instance().text_since(offset);
  EXPECT_THAT(text, HasSubstr(" WARN vireoscope_lib: Usage reporting could not initialize its storage\n"));
  EXPECT_THAT(text, Not(HasSubstr("no home")));
}

TEST_F(SetupStepsTest, ForegroundNeedsAFocusedMainWindow) {
  for (const Result<bool>& answer : {Result<bool>(false), Result<bool>(Error("gone"))}) {
    calls.clear();
    focus_answer = answer;
    auto s = services();
    ASSERT_TRUE(run_setup_steps(s));
    EXPECT_THAT(calls, Not(::testing::Contains("foreground")));
  }
}

TEST_F(SetupStepsTest, RefusedGrantFailsTheStartBeforeWarmUpAndWindow) {
  roots_answer = Error("asset scope refused /data/projects");
  auto s = services();
  auto result = run_setup_steps(s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "asset scope refused /data/projects");
  EXPECT_THAT(calls, Not(::testing::Contains("warmup")));
  EXPECT_THAT(calls, Not(::testing::Contains("show")));
  EXPECT_THAT(calls, Not(::testing::Contains("default_projects")));
}

TEST_F(SetupStepsTest, UnreadableStorageSettingsFallBackToTheDefaultFolder) {
  for (const char* cause : {"Invalid recording storage settings: expected value at line 1 column 1",
                            "Unable to read recording storage settings: Permission denied"}) {
    calls.clear();
    roots_answer = Error(cause).with_kind(ErrorKind::settings_unreadable);
    auto s = services();
    ASSERT_TRUE(run_setup_steps(s)) << cause;
    EXPECT_THAT(calls, ::testing::IsSupersetOf({"roots", "default_projects", "warmup", "show"}));
    EXPECT_THAT(SetupLog::instance().text_since(offset), HasSubstr(cause));
  }
}

TEST_F(SetupStepsTest, MissingMainWindowIsLoggedAndTheStartGoesOn) {
  window_exists = false;
  auto s = services();
  ASSERT_TRUE(run_setup_steps(s));
  EXPECT_THAT(SetupLog::instance().text_since(offset),
              HasSubstr("ERROR vireoscope_lib: Window 'main' NOT found in setup\n"));
}

TEST_F(SetupStepsTest, FailingWindowOperationsAreLoggedAndTheRestStillRun) {
  window_fails = true;
  auto s = services();
  ASSERT_TRUE(run_setup_steps(s));
  EXPECT_THAT(calls, ::testing::IsSupersetOf({"is_visible", "shadow_off", "show", "focus"}));
  const std::string text = SetupLog::instance().text_since(offset);
  for (const char* line : {"ERROR vireoscope_lib: Failed to get window visibility: is_visible refused\n",
                           "ERROR vireoscope_lib: Failed to disable window shadow: shadow_off refused\n",
                           "ERROR vireoscope_lib: Failed to show window: show refused\n",
                           "ERROR vireoscope_lib: Failed to set focus: focus refused\n"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  EXPECT_THAT(text, Not(HasSubstr("Explicitly called window.show()")));
}

}  // namespace
}  // namespace pv::app
