// Throughput of the codec against nlohmann-json on the same bytes in the same run: a 20 MB list of
// 200,000 frame samples and a project document with a large editor state, parsed and written.
// Prints MB/s (best of several rounds). Not run by ctest.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "records/project.h"
#include "records/recording.h"

namespace {

using pv::records::CursorType;
using pv::records::FrameEvent;
using pv::records::ProjectDocument;

constexpr int kFrameCount = 200000;
constexpr int kRounds = 5;

// Pointer positions with full double precision, as a real recording's scaled coordinates have.
std::vector<FrameEvent> make_frames() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> x(0, 3840), y(0, 2160);
  std::vector<FrameEvent> frames;
  frames.reserve(kFrameCount);
  for (int i = 0; i < kFrameCount; ++i) {
    frames.push_back({static_cast<uint64_t>(i), x(rng), y(rng), static_cast<CursorType>(rng() % 3)});
  }
  return frames;
}

ProjectDocument make_project() {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  nlohmann::json segments = nlohmann::json::array();
  for (int i = 0; i < 4000; ++i) {
    segments.push_back({{"id", "seg-" + std::to_string(i)},
                        {"start", u(rng) * 600},
                        {"end", u(rng) * 600},
                        {"zoomLevel", 1 + u(rng)},
                        {"label", "Clip \"" + std::to_string(i) + "\" é"},
                        {"enabled", i % 2 == 0},
                        {"points", {u(rng), u(rng), u(rng), i}}});
  }
  ProjectDocument doc;
  doc.id = "project-1718000000000";
  doc.name = "Recording 2024-06-10 09:30";
  doc.created_at_ms = 1718000000000;
  doc.updated_at_ms = 1718000360000;
  doc.duration_seconds = 600.25;
  doc.is_open = true;
  doc.editor_state = nlohmann::json{{"timeline", {{"segments", segments}, {"zoom", 1.5}}},
                                    {"style", {{"padding", 48}, {"background", {0.1, 0.2, 0.3}}}}};
  return doc;
}

double best_seconds(const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void report(const char* what, size_t bytes, double seconds) {
  std::printf("  %-44s %8.1f MB/s  (%.1f ms)\n", what, static_cast<double>(bytes) / 1e6 / seconds, seconds * 1e3);
}

template <class T>
void bench(const char* title, const T& value, const std::function<T(const nlohmann::json&)>& convert) {
  const std::string text = pv::json::to_compact(value);
  std::printf("%s: %zu bytes\n", title, text.size());
  size_t sink = 0;

  report("ours: parse into records (from_text)", text.size(), best_seconds([&] {
           auto r = pv::json::from_text<T>(text);
           if (!r) std::abort();
           sink += 1;
         }));
  report("nlohmann: parse to DOM", text.size(), best_seconds([&] {
           auto j = nlohmann::json::parse(text);
           sink += j.size();
         }));
  report("nlohmann: parse to DOM, then to records", text.size(), best_seconds([&] {
           auto j = nlohmann::json::parse(text);
           sink += sizeof(convert(j));
         }));
  const nlohmann::json dom = nlohmann::json::parse(text);
  report("ours: from_argument (DOM to records)", text.size(), best_seconds([&] {
           auto r = pv::json::from_argument<T>(dom);
           if (!r) std::abort();
           sink += 1;
         }));
  report("ours: write compact", text.size(), best_seconds([&] { sink += pv::json::to_compact(value).size(); }));
  report("nlohmann: dump compact (from DOM)", text.size(), best_seconds([&] { sink += dom.dump().size(); }));
  const std::string pretty = pv::json::to_pretty(value);
  report("ours: write pretty", pretty.size(), best_seconds([&] { sink += pv::json::to_pretty(value).size(); }));
  report("nlohmann: dump pretty (from DOM)", pretty.size(), best_seconds([&] { sink += dom.dump(2).size(); }));
  if (sink == 0) std::puts("");
}

}  // namespace

int main() {
  const auto frames = make_frames();
  bench<std::vector<FrameEvent>>("frame samples (200,000 FrameEvent)", frames, [](const nlohmann::json& j) {
    std::vector<FrameEvent> out;
    out.reserve(j.size());
    for (const auto& e : j) {
      const auto& c = e.at("cursor_type").get_ref<const std::string&>();
      out.push_back({e.at("frame_index").get<uint64_t>(), e.at("mouse_x").get<double>(), e.at("mouse_y").get<double>(),
                     c == "hand"    ? CursorType::hand
                     : c == "ibeam" ? CursorType::ibeam
                                    : CursorType::arrow});
    }
    return out;
  });
  const auto project = make_project();
  bench<ProjectDocument>("project document (project.json)", project, [](const nlohmann::json& j) {
    ProjectDocument d;
    d.id = j.at("id").get<std::string>();
    d.name = j.at("name").get<std::string>();
    d.editor_state = j.at("editor_state");
    return d;
  });
  return 0;
}
