// The real program under the test X server: it starts into its main window, writes the start line to the day's
// log file, and the page's own console output reaches that file through js_log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <mutex>
#include <thread>

#include "os/fs/fs.h"
#include "os/process/process.h"

namespace pv {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Generous: WebKit's first start on a loaded two-core machine takes several seconds.
constexpr auto start_timeout = std::chrono::seconds(60);

std::string read_logs(const fs::path& dir) {
  std::string all;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

struct ProgramRun {
  std::string log;     // every daily log file, oldest first
  std::string output;  // standard output and standard error
};

// Starts the program with its folders under `root`, waits until the page's first console line is in the log
// (or the program ends), then stops it by its PID.
ProgramRun run_program(const fs::path& root) {
  const fs::path data = root / "data";
  const fs::path logs = data / "com.orrindell.pennyvale" / "logs";
  ProgramRun run;
  std::mutex output_mutex;
  auto keep = [&](std::string_view line) {
    std::lock_guard lock(output_mutex);
    run.output.append(line).push_back('\n');
  };
  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale"};
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  options.on_stdout_line = keep;
  options.on_stderr_line = keep;
  options.environment = {{"XDG_DATA_HOME", data.string()},
                         {"XDG_CACHE_HOME", (root / "cache").string()},
                         {"XDG_CONFIG_HOME", (root / "config").string()},
                         {"PENNYVALE_LOG", std::nullopt},
                         {"PENNYVALE_WEBUI_DIR", std::nullopt},
                         {"NO_COLOR", "1"}};
  auto child = os::ChildProcess::spawn(std::move(options));
  if (!child) {
    ADD_FAILURE() << child.error().to_string();
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    run.log = read_logs(logs);
    if (run.log.find("JS_LOG: [PERF_UI] webview-boot") != std::string::npos) break;
    auto ended = child->wait_for(std::chrono::milliseconds(100));
    if (!ended || *ended) break;  // the program ended early: the callers' checks say how
  }
  EXPECT_TRUE(child->kill());
  (void)child->wait();
  run.log = read_logs(logs);
  std::lock_guard lock(output_mutex);
  return run;
}

TEST(FrontendProgram, LogsItsStartAndThePagesConsole) {
  auto root = os::make_private_temp_dir("pv-frontend-e2e");
  ASSERT_TRUE(root);
  const ProgramRun run = run_program(*root);
  const std::string& text = run.log;
  const std::string& output = run.output;

  const std::string first_line = text.substr(0, text.find('\n'));
  EXPECT_THAT(first_line,
              HasSubstr(" INFO vireoscope_lib::diagnostics: Starting Pennyvale version=\"0.1.51\" os=\"linux\""))
      << text << "\n--- program output ---\n"
      << output;
  EXPECT_THAT(text, HasSubstr("Explicitly called window.show()"));
  // console.log of the page's first timing line, relayed at level info with its object as JSON.
  EXPECT_THAT(
      text,
      ::testing::ContainsRegex(
          R"( INFO vireoscope_lib::commands: JS_LOG: \[PERF_UI\] webview-boot \{"at_ms":[0-9]+,"navigation_start_ms":[0-9]+,"mode":"main","visibility":"[a-z]+"\})"))
      << text << "\n--- program output ---\n"
      << output;
  EXPECT_THAT(text, ::testing::Not(HasSubstr("JS_ERROR")));
  // The console copy on standard output has the same lines, without colours (NO_COLOR).
  EXPECT_THAT(output, HasSubstr("Starting Pennyvale"));
  EXPECT_THAT(output, ::testing::Not(HasSubstr("\x1b[")));

  std::error_code ec;
  fs::remove_all(*root, ec);
}

// A recording-storage.json that cannot be read must not keep the program from starting.
TEST(FrontendProgram, StartsDespiteUnreadableStorageSettings) {
  auto root = os::make_private_temp_dir("pv-frontend-e2e");
  ASSERT_TRUE(root);
  const fs::path app_data = *root / "data" / "com.orrindell.pennyvale";
  fs::create_directories(app_data);
  std::ofstream(app_data / "recording-storage.json") << "{ not json";
  const ProgramRun run = run_program(*root);
  EXPECT_THAT(run.log,
              HasSubstr("ERROR vireoscope_lib: Recording folders unavailable; using the default projects folder: "
                        "Invalid recording storage settings: "))
      << run.log << "\n--- program output ---\n"
      << run.output;
  EXPECT_THAT(run.log, HasSubstr("Explicitly called window.show()"));
  EXPECT_THAT(run.log, HasSubstr("JS_LOG: [PERF_UI] webview-boot"));
  std::error_code ec;
  fs::remove_all(*root, ec);
}

}  // namespace
}  // namespace pv
