// The real program under the test X server: it starts into its main window, writes the start line to the day's
// log file, and the page's own console output reaches that file through js_log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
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

TEST(FrontendProgram, LogsItsStartAndThePagesConsole) {
  auto root = os::make_private_temp_dir("pv-frontend-e2e");
  ASSERT_TRUE(root);
  const fs::path data = *root / "data";
  const fs::path logs = data / "com.orrindell.pennyvale" / "logs";

  std::string output;
  std::mutex output_mutex;
  auto keep = [&](std::string_view line) {
    std::lock_guard lock(output_mutex);
    output.append(line).push_back('\n');
  };
  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale"};
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  options.on_stdout_line = keep;
  options.on_stderr_line = keep;
  options.environment = {{"XDG_DATA_HOME", data.string()},
                         {"XDG_CACHE_HOME", (*root / "cache").string()},
                         {"XDG_CONFIG_HOME", (*root / "config").string()},
                         {"PENNYVALE_LOG", std::nullopt},
                         {"PENNYVALE_WEBUI_DIR", std::nullopt},
                         {"NO_COLOR", "1"}};
  auto child = os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child) << child.error().to_string();

  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + start_timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    text = read_logs(logs);
    if (text.find("JS_LOG: [PERF_UI] webview-boot") != std::string::npos) break;
    auto ended = child->wait_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(ended);
    if (*ended) break;  // the program ended early: the checks below say how
  }
  ASSERT_TRUE(child->kill());
  (void)child->wait();

  std::lock_guard lock(output_mutex);
  const std::string first_line = text.substr(0, text.find('\n'));
  EXPECT_THAT(first_line, HasSubstr(" INFO vireoscope_lib::diagnostics: Starting Pennyvale version=\"0.1.51\" os=\"linux\""))
      << text << "\n--- program output ---\n" << output;
  EXPECT_THAT(text, HasSubstr("Explicitly called window.show()"));
  // console.log of the page's first timing line, relayed at level info with its object as JSON.
  EXPECT_THAT(text, ::testing::ContainsRegex(
                        R"( INFO vireoscope_lib::commands: JS_LOG: \[PERF_UI\] webview-boot \{"at_ms":[0-9]+,"navigation_start_ms":[0-9]+,"mode":"main","visibility":"[a-z]+"\})"))
      << text << "\n--- program output ---\n" << output;
  EXPECT_THAT(text, ::testing::Not(HasSubstr("JS_ERROR")));
  // The console copy on standard output has the same lines, without colours (NO_COLOR).
  EXPECT_THAT(output, HasSubstr("Starting Pennyvale"));
  EXPECT_THAT(output, ::testing::Not(HasSubstr("\x1b[")));

  std::error_code ec;
  fs::remove_all(*root, ec);
}

}  // namespace
}  // namespace pv
