// The install end to end: the real program under the test services, its update endpoint and key as settings,
// a signed package that reports how it was started; the program replies and then quits with status 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/base64.h"
#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"

namespace pv::updater {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path keys = fs::path(PV_SOURCE_DIR) / "tests/fixtures/update_signing";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UpdateDriver, InstallStartsTheSignedPackageAndQuits) {
  os::ScopedTempDir work("pv-update-driver");
  const fs::path report = work.path / "started.txt";
  const std::string package = "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" > '" + report.string() + ".part' && mv '" +
                              report.string() + ".part' '" + report.string() + "'\nrm -rf \"$(dirname \"$0\")\"\n";
  {
    std::ofstream out(work.path / "package", std::ios::binary);
    out << package;
  }
  auto signed_out = os::run({"minisign", "-S", "-s", (keys / "test.key").string(), "-m",
                             (work.path / "package").string(), "-x", (work.path / "package.minisig").string()},
                            30s);
  ASSERT_TRUE(signed_out && signed_out->status.success());

  auto server = net::testing::LoopbackServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  Json manifest = {
      {"version", "0.1.52"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", (*server)->url("/pkg")}, {"signature", encode_base64(read_all(work.path / "package.minisig"))}}}}}};
  net::testing::Scenario manifest_reply;
  manifest_reply.body = std::make_shared<const std::string>(manifest.dump());
  (*server)->route("/Vireoscope/linux/latest.json", manifest_reply);
  net::testing::Scenario package_reply;
  package_reply.body = std::make_shared<const std::string>(package);
  (*server)->route("/pkg", package_reply);

  std::mutex mutex;
  std::map<std::string, Json> replies;
  os::SpawnOptions options;
  options.argv = {std::string(PV_BINARY_DIR) + "/bin/pennyvale-driver"};
  options.stdin_mode = os::Stdio::pipe;
  options.stdout_mode = os::Stdio::pipe;
  options.stderr_mode = os::Stdio::pipe;
  options.on_stdout_line = [&](std::string_view line) {
    Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_string()) return;
    std::lock_guard lock(mutex);
    replies[parsed["id"]] = parsed;
  };
  options.environment = {{"XDG_DATA_HOME", work.path.string()},
                         {"PENNYVALE_UPDATE_ENDPOINT", (*server)->url("/Vireoscope/{{target}}/latest.json")},
                         {"PENNYVALE_UPDATE_PUBKEY", encode_base64(read_all(keys / "test.pub"))}};
  auto child = os::ChildProcess::spawn(std::move(options));
  ASSERT_TRUE(child) << child.error().to_string();
  ASSERT_TRUE(child->write_stdin(R"({"invoke":"install_available_update","id":"install"})"
                                 "\n"));
  auto done = child->wait_for(90s);
  ASSERT_TRUE(done && *done) << "the program did not quit";
  EXPECT_TRUE((*done)->success()) << child->stderr_text();
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(replies.count("install")) << child->stderr_text();
    EXPECT_EQ(replies["install"]["ok"], Json({{"status", "ready"}, {"version", "0.1.52"}}));
  }
  for (int i = 0; i < 1000 && !fs::exists(report); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(report));
  EXPECT_EQ(read_all(report),
            (fs::path(PV_BINARY_DIR) / "bin/pennyvale-driver").string() + "\n" + std::to_string(child->pid()) + "\n");
}

}  // namespace
}  // namespace pv::updater
