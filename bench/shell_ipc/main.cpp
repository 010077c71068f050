// Measures the command bridge of the real webview: JSON call round trips, raw-chunk throughput (the camera
// window streams its recording this way) and event delivery. Needs an X display.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "lib/config.h"
#include "os/shell/app.h"

int main() {
  using namespace pv::shell;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_shell_ipc needs an X display (DISPLAY)\n");
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> files{
      {"index.html", "<!doctype html><meta charset=utf-8><script src=\"./bench.js\"></script>"},
  };
  std::ifstream js(std::string(PV_BENCH_DIR) + "/bench.js");
  files.emplace_back("bench.js", std::string(std::istreambuf_iterator<char>(js), {}));
  std::vector<std::vector<unsigned char>> packed;
  std::vector<EmbeddedAsset> entries;
  for (auto& [name, text] : files) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    packed.emplace_back(size);
    compress2(packed.back().data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
              9);
    packed.back().resize(size);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    entries.push_back({files[i].first, packed[i].data(), packed[i].size(), files[i].second.size()});
  }
  Context context;
  context.assets = AssetTable(entries);
  context.config.content_security_policy = pv::app::content_security_policy();
  context.config.ephemeral = true;
  context.config.windows = {WindowConfig{.label = "main", .width = 320, .height = 200}};

  App app;
  Json report;
  size_t chunk_bytes = 0;
  app.set_invoke_handler([&](InvokeRequest&& call) {
    if (call.command == "echo") return call.reply.resolve(call.args), true;
    if (call.command == "chunk") {
      chunk_bytes += call.body ? call.body->size() : 0;
      return call.reply.resolve(nullptr), true;
    }
    if (call.command == "ticks") {
      for (int i = 0; i < call.args["n"].get<int>(); ++i) (void)app.emit("tick", i);
      return call.reply.resolve(nullptr), true;
    }
    if (call.command == "report") {
      report = call.args;
      call.reply.resolve(nullptr);
      app.exit(0);
      return true;
    }
    return false;
  });
  auto status = app.run(std::move(context));
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().to_string().c_str());
    return 1;
  }
  std::printf("JSON command round trip: %d us\n", report.value("json_call_us", -1));
  std::printf("raw 256 KiB chunks: %d MiB/s (%zu bytes received)\n", report.value("chunk_mib_per_s", -1), chunk_bytes);
  std::printf("event to the page: %d us each (1000 in a burst)\n", report.value("event_us", -1));
  return 0;
}
