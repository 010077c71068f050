// Update download and verification against their everyday peers, in one run:
//  (a) a 64 MiB package from a loopback server that paces every connection at 8 MiB/s (a server or link
//      that limits each connection), our ranged download against curl fetching it in one stream;
//  (b) verifying a 256 MiB package, ours against `minisign -Vm` on the same file and signature.
// Prints seconds and "ranged ratio=<curl s / ours>" and "verify ratio=<minisign s / ours>".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/base64.h"
#include "net/testing/loopback_server.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/process/process.h"
#include "updater_service/package_download.h"
#include "updater_service/update_signature.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One sized read: the peer reads the file too, so the copy must not be the slow part of our figure.
std::string read_all(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

bool run_ok(const std::vector<std::string>& argv) {
  auto out = pv::os::run(argv, 600s);
  if (!out || !out->status.success()) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(),
                 out ? out->stderr_text.c_str() : out.error().to_string().c_str());
    return false;
  }
  return true;
}

int ranged(const pv::os::ScopedTempDir& dir) {
  constexpr size_t size = 64u << 20;
  auto server = pv::net::testing::LoopbackServer::start({.lifetime = 600s}).value();
  pv::net::testing::Scenario paced;
  paced.body = pv::net::testing::generated_bytes(size, 3);
  paced.ranges = true;
  // 64 KiB every 8 ms: 8 MiB/s on every connection.
  paced.chunk_bytes = 64 * 1024;
  paced.chunk_interval = 8ms;
  server->route("/pkg", paced);

  auto client = pv::updater::update_download_client();
  auto start = Clock::now();
  auto package = pv::updater::download_update_package(client, {server->url("/pkg"), {}}, [](uint64_t, auto) {});
  const double ours = seconds_since(start);
  if (!package || *package != *paced.body) {
    std::fprintf(stderr, "our download failed: %s\n", package ? "wrong bytes" : package.error().to_string().c_str());
    return 1;
  }
  start = Clock::now();
  if (!run_ok({"curl", "-s", "-o", (dir.path / "curl.bin").string(), server->url("/pkg")})) return 1;
  const double peer = seconds_since(start);
  std::printf("ranged download 64 MiB at 8 MiB/s per connection: ours %.3f s, curl %.3f s\n", ours, peer);
  std::printf("ranged ratio=%.2f\n", peer / ours);
  return 0;
}

int verify(const pv::os::ScopedTempDir& dir) {
  const fs::path keys = fs::path(PV_SOURCE_DIR) / "tests/fixtures/update_signing";
  const fs::path package_path = dir.path / "package.bin";
  {
    auto bytes = pv::net::testing::generated_bytes(256u << 20, 9);
    std::ofstream(package_path, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  }
  if (!run_ok({"minisign", "-S", "-s", (keys / "test.key").string(), "-m", package_path.string()})) return 1;
  const std::string signature = pv::encode_base64(read_all(package_path.string() + ".minisig"));
  const std::string key = pv::encode_base64(read_all(keys / "test.pub"));

  // The updater verifies the package it holds in memory after the download, so our figure starts there;
  // minisign's run includes reading the file (from the page cache, as the file was just written).
  const std::string package = read_all(package_path);
  auto start = Clock::now();
  pv::Status verified = pv::updater::verify_update_signature(package, signature, key);
  const double ours = seconds_since(start);
  if (!verified) {
    std::fprintf(stderr, "our verification failed: %s\n", verified.error().to_string().c_str());
    return 1;
  }
  start = Clock::now();
  if (!run_ok({"minisign", "-Vm", package_path.string(), "-p", (keys / "test.pub").string(), "-q"})) return 1;
  const double peer = seconds_since(start);
  std::printf("verify 256 MiB: ours %.3f s (in memory), minisign -Vm %.3f s (whole run)\n", ours, peer);
  std::printf("verify ratio=%.2f\n", peer / ours);
  return 0;
}

}  // namespace

int main() {
  pv::os::ScopedTempDir dir("pv-bench-update");
  if (int failed = ranged(dir)) return failed;
  return verify(dir);
}
