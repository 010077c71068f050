// The install command through the real dispatcher: a loopback update endpoint, a package signed at test time
// with the committed test key, the events as every window would get them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "commands/dispatcher.h"
#include "commands/test_invoke.h"
#include "net/testing/loopback_server.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "updater_service/update_commands.h"
#include "updater_service/updater_service.h"

namespace pv::updater {
namespace {

namespace fs = std::filesystem;
using net::testing::LoopbackServer;
using net::testing::Scenario;

const fs::path keys = fs::path(PV_SOURCE_DIR) / "tests/fixtures/update_signing";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// base64 of the minisign signature file of the package.
std::string signature_text(const std::string& package) {
  os::ScopedTempDir dir("pv-update-sign");
  {
    std::ofstream out(dir.path / "package", std::ios::binary);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
  }
  auto signed_out = os::run({"minisign", "-S", "-s", (keys / "test.key").string(), "-m",
                             (dir.path / "package").string(), "-x", (dir.path / "package.minisig").string()},
                            std::chrono::seconds(30));
  EXPECT_TRUE(signed_out && signed_out->status.success()) << (signed_out ? signed_out->stderr_text : "");
  return encode_base64(read_all(dir.path / "package.minisig"));
}

struct Install : ::testing::Test {
  shell::App app;
  runtime::Runtime runtime{{.workers = 4, .blocking_threads = 8}};
  commands::Dispatcher dispatcher{app, runtime, {typeid(int), typeid(UpdaterService), typeid(short)}};
  std::unique_ptr<LoopbackServer> server;
  std::mutex mutex;
  std::vector<nlohmann::json> events;
  std::vector<std::string> texts;  // the payloads as every window gets them
  os::ScopedTempDir out_dir{"pv-update-out"};
  fs::path report = out_dir.path / "started.txt";
  std::shared_ptr<const std::string> package;
  std::string signature;
  std::atomic<bool> busy{false};
  std::atomic<int> quits{0};

  void SetUp() override {
    ASSERT_TRUE(os::find_on_path("minisign")) << "minisign is needed for these tests (tools/install-deps)";
    app.manage(std::make_shared<int>());
    app.manage(std::make_shared<UpdaterService>());
    app.manage(std::make_shared<short>());
    app.set_event_tap([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mutex);
      if (name == "update-progress") {
        events.push_back(nlohmann::json::parse(payload));
        texts.push_back(payload);
      }
    });
    auto started = LoopbackServer::start();
    ASSERT_TRUE(started) << started.error().to_string();
    server = std::move(*started);
    // A script that reports its arguments and its own digest, padded to 2 MB with comment lines.
    std::string script = "#!/bin/sh\n{ printf '%s\\n' \"$1\" \"$2\"; sha256sum < \"$0\"; } > '" + report.string() +
                         ".part' && mv '" + report.string() + ".part' '" + report.string() +
                         "'\nrm -rf \"$(dirname \"$0\")\"\nexit 0\n";
    while (script.size() < 2 * 1024 * 1024) script += "# padding padding padding padding padding padding\n";
    package = std::make_shared<const std::string>(std::move(script));
    signature = signature_text(*package);
  }

  InstallHooks hooks() {
    return {[this] { return busy.load(); }, [this] { ++quits; }};
  }

  void serve(std::string manifest_version, std::string sig, Scenario package_reply) {
    nlohmann::json manifest = {{"version", manifest_version},
                               {"platforms", {{"linux-x86_64", {{"url", server->url("/pkg")}, {"signature", sig}}}}}};
    Scenario reply;
    reply.body = std::make_shared<const std::string>(manifest.dump());
    server->route("/Vireoscope/linux/latest.json", reply);
    server->route("/pkg", std::move(package_reply));
  }

  Scenario paced_package() {
    Scenario s;
    s.body = package;
    s.chunk_bytes = 64 * 1024;
    s.chunk_interval = std::chrono::milliseconds(30);  // 32 chunks: about a second
    return s;
  }

  std::string install(std::string public_key) {
    UpdateCheckConfig config = build_update_check_config(server->url("/Vireoscope/{{target}}/latest.json"), "0.1.51");
    register_update_commands(dispatcher, runtime, config, std::move(public_key), hooks());
    return commands::testing::invoke_and_wait(dispatcher, runtime, "install_available_update", shell::Json::object());
  }

  std::vector<std::string> phases() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e["phase"]);
    return out;
  }
};

std::string test_key() { return encode_base64(read_all(keys / "test.pub")); }

TEST_F(Install, NoNewerReleaseIsOneCheckingEvent) {
  serve("0.1.51", signature, paced_package());
  EXPECT_EQ(install(test_key()), R"(ok {"status":"latest","version":null})");
  ASSERT_EQ(events.size(), 1u);
  // Keys in the record's order.
  EXPECT_EQ(texts[0], R"({"operationId":1,"phase":"checking","downloadedBytes":0,"totalBytes":null,"percent":null,)"
                      R"("bytesPerSecond":null})");
}

std::string sha256_hex(const std::string& bytes) {
  os::ScopedTempDir dir("pv-update-digest");
  {
    std::ofstream out(dir.path / "f", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  auto digest = os::run({"sha256sum", (dir.path / "f").string()});
  return digest ? digest->stdout_text.substr(0, 64) : "";
}

TEST_F(Install, DownloadsWithTicksVerifiesAndStartsThePackage) {
  serve("0.1.52", signature, paced_package());
  std::string reply = install(test_key());
  EXPECT_EQ(reply, R"(ok {"status":"ready","version":"0.1.52"})");
  EXPECT_EQ(quits.load(), 1);
  // The package runs on its own; wait for its report.
  for (int i = 0; i < 1000 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(report));
  std::string started = read_all(report);
  std::string program = fs::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(started, program + "\n" + std::to_string(::getpid()) + "\n" + sha256_hex(*package) + "  -\n");
  auto seen = phases();
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(seen.front(), "checking");
  EXPECT_EQ(seen[1], "downloading");
  EXPECT_EQ(seen[seen.size() - 2], "verifying");
  EXPECT_EQ(seen.back(), "installing");
  size_t ticks = 0;
  for (size_t i = 2; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i]["phase"], "downloading");
    EXPECT_TRUE(events[i]["bytesPerSecond"].is_number()) << events[i].dump();
    EXPECT_EQ(events[i]["operationId"], 1);
    ++ticks;
  }
  EXPECT_GE(ticks, 5u);
  const uint64_t n = package->size();
  for (const auto* e : {&events[events.size() - 2], &events.back()}) {
    EXPECT_EQ((*e)["downloadedBytes"], n);
    EXPECT_EQ((*e)["totalBytes"], n);
    EXPECT_EQ((*e)["percent"], 100.0);
    EXPECT_TRUE((*e)["bytesPerSecond"].is_null());
  }
}

TEST_F(Install, FailuresEndTheOperationWithTheirRecord) {
  std::string tampered_package = *package;
  tampered_package[1000] ^= 1;
  Scenario tampered;
  tampered.body = std::make_shared<const std::string>(tampered_package);
  Scenario truncated = paced_package();
  truncated.drop_after = 1000;
  struct Case {
    const char* name;
    bool manifest_404;
    Scenario package_reply;
    std::string key;
    std::string code;
    std::string last_phase;
  } cases[] = {
      {"tampered package", false, tampered, test_key(), "signature_invalid", "verifying"},
      {"other key", false, paced_package(), encode_base64(read_all(keys / "other.pub")), "signature_invalid",
       "verifying"},
      {"empty key", false, paced_package(), "", "missing_public_key", "verifying"},
      {"truncated download", false, truncated, test_key(), "download_failed", "downloading"},
      {"manifest 404", true, paced_package(), test_key(), "check_failed", "checking"},
      {"recording running", false, paced_package(), test_key(), "install_failed", "installing"},
  };
  uint64_t id = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      events.clear();
    }
    serve("0.1.52", signature, c.package_reply);
    if (c.manifest_404) server->route("/Vireoscope/linux/latest.json", net::testing::status_reply(404));
    busy = c.code == "install_failed";
    std::string reply = install(c.key);
    auto error = nlohmann::json::parse(reply.substr(4));
    EXPECT_EQ(reply.substr(0, 4), "err ");
    EXPECT_EQ(error["code"], c.code) << reply;
    EXPECT_EQ(error["phase"], c.last_phase);
    if (c.code == "missing_public_key") {
      EXPECT_EQ(reply, R"(err {"code":"missing_public_key","message":"updater public key is missing from )"
                       R"(app.config().plugins","phase":"verifying"})");
    }
    if (c.code == "install_failed") {
      EXPECT_EQ(error["message"], "Cannot install an update while a recording or an export is running");
    }
    auto seen = phases();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.last_phase);  // nothing after the failure
    std::lock_guard lock(mutex);
    EXPECT_EQ(events.front()["operationId"], ++id);
  }
  EXPECT_EQ(quits.load(), 0);
  EXPECT_FALSE(fs::exists(report));  // no package ever started
}

TEST_F(Install, NearlySimultaneousCallsShareOneOperation) {
  serve("0.1.52", signature, paced_package());
  UpdateCheckConfig config = build_update_check_config(server->url("/Vireoscope/{{target}}/latest.json"), "0.1.51");
  register_update_commands(dispatcher, runtime, config, test_key(), hooks());
  std::vector<std::string> replies(2);
  std::mutex reply_mutex;
  for (size_t i = 0; i < 2; ++i) {
    shell::InvokeRequest request;
    request.command = "install_available_update";
    request.args = shell::Json::object();
    request.window_label = "settings";
    request.reply = shell::Responder([&, i](bool ok, std::string text) {
      std::lock_guard lock(reply_mutex);
      replies[i] = (ok ? "ok " : "err ") + text;
    });
    dispatcher.timed_invoke_dispatch(std::move(request));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  runtime.wait_idle();
  EXPECT_EQ(replies[0], replies[1]);
  EXPECT_EQ(server->count("GET", "/Vireoscope/linux/latest.json"), 1u);
  for (const auto& e : events) EXPECT_EQ(e["operationId"], 1);
  // The third call starts the next operation.
  install(test_key());
  std::lock_guard lock(mutex);
  EXPECT_EQ(events.back()["operationId"], 2);
}

}  // namespace
}  // namespace pv::updater
