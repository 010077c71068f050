// The updater's events through the real program, in one run against a loopback update endpoint: no newer
// release, a package that cannot be downloaded, then the full install of a package signed with the test key
// (after which the program quits). Each install's "update-progress" stream is checked line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/base64.h"
#include "events/event_table.h"
#include "net/testing/loopback_server.h"
#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recording/driver_session.h"

namespace {

namespace fs = std::filesystem;
using pv::net::testing::LoopbackServer;
using pv::net::testing::Scenario;
using pv::testing::DriverSession;
using pv::testing::EventRow;
using pv::testing::Json;
using pv::testing::literal;
using pv::testing::stream_matches;
using pv::testing::texts_from;
using namespace std::chrono_literals;

const fs::path keys = fs::path(PV_SOURCE_DIR) / "tests/fixtures/update_signing";
constexpr const char* manifest_path = "/Vireoscope/linux/latest.json";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Scenario body_reply(const std::string& body) {
  Scenario s;
  s.body = std::make_shared<const std::string>(body);
  return s;
}

// One "update-progress" line; `id` and the numbers are patterns.
std::string progress(const std::string& id, const std::string& phase, const std::string& downloaded,
                     const std::string& total, const std::string& percent, const std::string& rate) {
  return literal("update-progress {\"operationId\":") + id +
         literal(",\"phase\":\"" + phase + "\",\"downloadedBytes\":") + downloaded + literal(",\"totalBytes\":") +
         total + literal(",\"percent\":") + percent + literal(",\"bytesPerSecond\":") + rate + literal("}");
}

const std::string fraction = R"([0-9]+\.[0-9]+(e[+-]?[0-9]+)?)";

TEST(UpdateEvents, NoUpdateAFailedDownloadAndAFullInstall) {
  auto made = pv::os::make_private_temp_dir("pv-update-events");
  ASSERT_TRUE(made);
  const fs::path& work = *made;
  const fs::path report = work / "started.txt";
  const std::string package = "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + report.string() + ".part' && mv '" +
                              report.string() + ".part' '" + report.string() + "'\nrm -rf \"$(dirname \"$0\")\"\n";
  { std::ofstream(work / "package", std::ios::binary) << package; }
  auto signed_out = pv::os::run({"minisign", "-S", "-s", (keys / "test.key").string(), "-m",
                                 (work / "package").string(), "-x", (work / "package.minisig").string()},
                                30s);
  ASSERT_TRUE(signed_out && signed_out->status.success());
  const std::string signature = pv::encode_base64(read_all(work / "package.minisig"));

  auto server = LoopbackServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  const auto manifest = [&](const std::string& version, const std::string& path) {
    return Json{{"version", version},
                {"platforms", {{"linux-x86_64", {{"url", (*server)->url(path)}, {"signature", signature}}}}}}
        .dump();
  };
  (*server)->route(manifest_path, body_reply(manifest("0.1.51", "/pkg")));
  (*server)->route("/pkg", body_reply(package));
  (*server)->route("/missing", pv::net::testing::status_reply(404, "gone"));

  fs::create_directories(work / "home");
  DriverSession driver(work / "home",
                       {{"PENNYVALE_UPDATE_ENDPOINT", (*server)->url("/Vireoscope/{{target}}/latest.json")},
                        {"PENNYVALE_UPDATE_PUBKEY", pv::encode_base64(read_all(keys / "test.pub"))}});
  const std::string id = "[0-9]+";

  // The published release is this one: a single "checking" line, and "latest".
  {
    SCOPED_TRACE("no update");
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("install_available_update", Json::object(), 60s);
    ASSERT_TRUE(reply.contains("ok")) << reply.dump() << driver.stderr_text();
    EXPECT_EQ(reply["ok"]["status"], "latest") << reply.dump();
    const std::vector<EventRow> rows = {{progress(id, "checking", "0", "null", "null", "null")}};
    EXPECT_TRUE(stream_matches(rows, texts_from(driver.event_texts(), from, "update-")));
  }

  // A newer release whose package is gone: checking, downloading from 0, then the failure as the reply.
  {
    SCOPED_TRACE("failed download");
    (*server)->route(manifest_path, body_reply(manifest("0.1.52", "/missing")));
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("install_available_update", Json::object(), 60s);
    ASSERT_TRUE(reply.contains("err")) << reply.dump() << driver.stderr_text();
    EXPECT_EQ(reply["err"]["code"], "download_failed") << reply.dump();
    EXPECT_EQ(reply["err"]["phase"], "downloading") << reply.dump();
    const std::vector<EventRow> rows = {
        {progress(id, "checking", "0", "null", "null", "null")},
        {progress(id, "downloading", "0", "null", "null", "null")},
        {progress(id, "downloading", "0", "(null|[0-9]+)", "(null|" + fraction + ")", fraction), 0, 100},
    };
    EXPECT_TRUE(stream_matches(rows, texts_from(driver.event_texts(), from, "update-")));
  }

  // The signed package: checking, downloading, verifying and installing with the whole size, then "ready",
  // and the program quits after starting the package.
  {
    SCOPED_TRACE("install");
    (*server)->route(manifest_path, body_reply(manifest("0.1.52", "/pkg")));
    const size_t from = driver.event_texts().size();
    Json reply = driver.invoke("install_available_update", Json::object(), 60s);
    ASSERT_TRUE(reply.contains("ok")) << reply.dump() << driver.stderr_text();
    EXPECT_EQ(reply["ok"], Json({{"status", "ready"}, {"version", "0.1.52"}}));
    const std::string n = std::to_string(package.size());
    const std::vector<EventRow> rows = {
        {progress(id, "checking", "0", "null", "null", "null")},
        {progress(id, "downloading", "0", "null", "null", "null")},
        {progress(id, "downloading", "[0-9]+", "(null|" + n + ")", "(null|" + fraction + ")", fraction), 0, 100},
        {progress(id, "verifying", n, n, literal("100.0"), "null")},
        {progress(id, "installing", n, n, literal("100.0"), "null")},
    };
    EXPECT_TRUE(stream_matches(rows, texts_from(driver.event_texts(), from, "update-")));
    // One operation id per install, a new one each time.
    std::vector<uint64_t> ids;
    for (const std::string& text : texts_from(driver.event_texts(), 0, "update-")) {
      const uint64_t op = Json::parse(text.substr(16))["operationId"].get<uint64_t>();
      if (ids.empty() || ids.back() != op) ids.push_back(op);
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  }
  EXPECT_EQ(driver.unknown_events(), std::vector<std::string>{});
  driver.finish();
  for (int i = 0; i < 1000 && !fs::exists(report); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(fs::exists(report)) << "the package was not started";
  (*server)->stop();
  std::error_code ignored;
  fs::remove_all(work, ignored);
}

}  // namespace
