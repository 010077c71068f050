#include "diagnostics/diagnostic_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <spdlog/spdlog.h>

#include "diagnostics/daily_file_sink.h"
#include "diagnostics/js_log.h"
#include "os/fs/fs.h"

namespace pv::diagnostics {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string read_stream(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) out.append(buf, n);
  return out;
}

class DiagnosticLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-diag");
    ASSERT_TRUE(dir);
    root_ = *dir;
    console_ = std::tmpfile();
    ASSERT_NE(console_, nullptr);
  }
  void TearDown() override {
    std::fclose(console_);
    fs::remove_all(root_);
  }
  LogOptions options(bool colours) {
    LogOptions o;
    o.log_dir = root_ / "logs";
    o.console = console_;
    o.console_colours = colours;
    return o;
  }
  fs::path today_file() { return root_ / "logs" / daily_log_file_name(std::chrono::system_clock::now()); }

  fs::path root_;
  std::FILE* console_ = nullptr;
};

TEST_F(DiagnosticLogTest, DefaultFilterAdmitsTheProgramsInfoAndNothingElse) {
  {
    LogPipeline pipeline(options(false));
    ASSERT_TRUE(pipeline.has_file_layer());
    pipeline.log(Level::info, target_diagnostics, "Starting Pennyvale",
                 {field("version", "0.1.51"), field("os", "linux")});
    pipeline.log(Level::debug, target_lib, "a debug line");
    pipeline.log(Level::error, "pv_shell", "a foreign error");
    pipeline.log(Level::warn, target_lib, "a warning");
  }  // the guard drains the queue
  const std::string file = read_all(today_file());
  const std::string console = read_stream(console_);
  for (const std::string& text : {file, console}) {
    EXPECT_THAT(text,
                HasSubstr(" INFO vireoscope_lib::diagnostics: Starting Pennyvale version=\"0.1.51\" os=\"linux\"\n"));
    EXPECT_THAT(text, HasSubstr(" WARN vireoscope_lib: a warning\n"));
    EXPECT_THAT(text, Not(HasSubstr("debug line")));
    EXPECT_THAT(text, Not(HasSubstr("foreign")));
  }
  // gtest's POSIX regex rather than std::regex: the latter trips GCC 12's
  // -Wmaybe-uninitialized inside std::function under the sanitizer build.
  EXPECT_THAT(
      file,
      ContainsRegex(
          R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z  INFO vireoscope_lib::diagnostics: Starting Pennyvale)"));
}

TEST_F(DiagnosticLogTest, ColoursOnlyTheConsoleAndOnlyWhenAsked) {
  {
    LogPipeline pipeline(options(true));
    pipeline.log(Level::error, target_lib, "coloured");
  }
  EXPECT_THAT(read_stream(console_), HasSubstr("\x1b["));
  EXPECT_THAT(read_all(today_file()), Not(HasSubstr("\x1b[")));

  std::FILE* plain = std::tmpfile();
  {
    LogOptions o = options(false);
    o.console = plain;
    LogPipeline pipeline(std::move(o));
    pipeline.log(Level::error, target_lib, "plain");
  }
  EXPECT_THAT(read_stream(plain), Not(HasSubstr("\x1b[")));
  std::fclose(plain);
}

TEST_F(DiagnosticLogTest, NoColorRule) {
  struct Case {
    const char* value;
    bool colours;
  } cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"anything", false}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("NO_COLOR", c.value, 1);
    else
      unsetenv("NO_COLOR");
    EXPECT_EQ(console_colours_from_environment(), c.colours) << (c.value ? c.value : "(unset)");
  }
  unsetenv("NO_COLOR");
}

TEST_F(DiagnosticLogTest, WithoutAFileLayerTheConsoleStillWorks) {
  std::ofstream(root_ / "blocked");  // NOLINT(bugprone-unused-raii): only creates the file
  LogOptions o = options(false);
  o.log_dir = root_ / "blocked" / "logs";
  {
    LogPipeline pipeline(std::move(o));
    EXPECT_FALSE(pipeline.has_file_layer());
    ASSERT_TRUE(pipeline.file_error());
    pipeline.log(Level::info, target_lib, "console only");
  }
  EXPECT_THAT(read_stream(console_), HasSubstr("console only"));
}

TEST_F(DiagnosticLogTest, ManyThreadsLoseNoLineWhileTheQueueHasRoom) {
  constexpr int threads = 4, per_thread = 500;
  {
    LogPipeline pipeline(options(false));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&pipeline, t] {
        for (int i = 0; i < per_thread; ++i)
          pipeline.log(Level::info, target_lib, "line", {field("t", t), field("i", i)});
      });
    }
    for (auto& w : workers) w.join();
  }
  const std::string file = read_all(today_file());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), threads * per_thread);
}

TEST_F(DiagnosticLogTest, DrainWritesEveryQueuedLineWhileThePipelineLives) {
  // The process ends without waiting for the writer thread, so it drains first.
  constexpr int lines = 3000;
  LogPipeline pipeline(options(false));
  for (int i = 0; i < lines; ++i) pipeline.log(Level::info, target_lib, "queued", {field("i", i)});
  ASSERT_TRUE(pipeline.drain(std::chrono::seconds(10)));
  const std::string file = read_all(today_file());
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), lines);
  EXPECT_THAT(file, HasSubstr("i=2999"));
  // A second drain with nothing queued returns as well.
  EXPECT_TRUE(pipeline.drain(std::chrono::seconds(10)));
}

TEST_F(DiagnosticLogTest, UnusableFolderIsReportedOnStandardErrorAtInstall) {
  std::ofstream(root_ / "blocked");  // NOLINT(bugprone-unused-raii): only creates the file
  const fs::path bad = root_ / "blocked" / "logs";
  EXPECT_EXIT(
      {
        LogOptions o;
        o.log_dir = bad;
        o.console = std::tmpfile();
        auto guard = install_diagnostic_log(std::move(o));
        std::exit(guard && !guard->has_file_layer() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Unable to create diagnostic log: .*blocked");
}

// Installs the process-wide log once; every later install changes nothing.
TEST_F(DiagnosticLogTest, ProcessWideLogAndJsLog) {
  auto guard = install_diagnostic_log(options(false));
  ASSERT_TRUE(guard);
  EXPECT_FALSE(install_diagnostic_log(options(false)));
  const fs::path file = guard->current_file();
  EXPECT_EQ(file, today_file());

  js_log("error", "boom");
  js_log("warn", "careful");
  js_log("info", "hello");
  js_log("ERROR", "not exactly error");
  js_log("", "empty level");
  js_log("info", "first\n2026-01-01T00:00:00.000000Z ERROR vireoscope_lib: forged\r\nthird");
  log_debug(target_lib, "filtered out");
  spdlog::info("through spdlog {}", 7);
  spdlog::debug("spdlog debug: filtered out");
  guard.reset();
  log_info(target_lib, "after the guard: dropped");

  const std::string text = read_all(file);
  EXPECT_THAT(text, HasSubstr("ERROR vireoscope_lib::commands: JS_ERROR: boom\n"));
  EXPECT_THAT(text, HasSubstr(" WARN vireoscope_lib::commands: JS_WARN: careful\n"));
  EXPECT_THAT(text, HasSubstr(" INFO vireoscope_lib::commands: JS_LOG: hello\n"));
  EXPECT_THAT(text, HasSubstr(" INFO vireoscope_lib::commands: JS_LOG: not exactly error\n"));
  EXPECT_THAT(text, HasSubstr(" INFO vireoscope_lib::commands: JS_LOG: empty level\n"));
  EXPECT_THAT(text,
              HasSubstr("JS_LOG: first\n    2026-01-01T00:00:00.000000Z ERROR vireoscope_lib: forged\n    third\n"));
  EXPECT_THAT(text, HasSubstr(" INFO vireoscope_lib: through spdlog 7\n"));
  EXPECT_THAT(text, Not(HasSubstr("filtered out")));
  EXPECT_THAT(text, Not(HasSubstr("dropped")));
  // Every line that is not a continuation starts with a time stamp.
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (l.rfind("    ", 0) == 0) continue;
    EXPECT_THAT(l, ContainsRegex(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T)"));
  }
}

}  // namespace
}  // namespace pv::diagnostics
