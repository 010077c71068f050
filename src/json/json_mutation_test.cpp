// Randomized robustness of the text reader: mutated record texts must give a record or an error with a
// position, never a crash, a hang or an out-of-bounds read (this program also runs under AddressSanitizer).
// Accepted inputs must write back to a text that reads to the same record.
#include <chrono>
#include <random>

#include <gtest/gtest.h>

#include "json/json.h"
#include "json/test_records.h"
#include "records/project.h"
#include "records/recording.h"

namespace pv::json {
namespace {

// Bounds: enough inputs to reach the corner cases of every reader state, few enough seconds for ctest.
constexpr int kMaxInputs = 300000;
constexpr auto kMaxDuration = std::chrono::seconds(4);

std::vector<std::string> seeds() {
  records::RecordingMetadata m;
  m.capture_target = records::CaptureTargetInfo{"window", 3, "App", "Title \"q\"", "app.id"};
  m.precise_duration = 12.5;
  m.first_frame_pts = 123456789;
  m.events = {
      {1, 2.5, 3, records::KeyDown{4}}, {2, -1, 1e20, records::Scroll{0.5, -1}}, {3, 0, 0, records::LeftClick{}}};
  m.frame_events = {{0, 1, 2, records::CursorType::ibeam}, {1, 3, 4, records::CursorType::hand}};
  records::ProjectDocument doc;
  doc.id = "project-1";
  doc.name = "Recording 2024-01-01 10:00 é";
  doc.editor_state = nlohmann::json::parse(R"({"zoom":[1,2.5,{"a":null}],"s":"\u0001\\"})");
  std::vector<records::ZoomSegment> segments{
      {"auto-click-1", 1, 2, 0.5, 0.5, 2, records::ZoomSegmentSource::click, false}};
  return {
      to_compact(m),
      to_pretty(m),
      to_pretty(doc),
      to_compact(segments),
      R"({"output_dir":"/r","frame_rate":30,"target":{"type":"area","display_id":1,"x":1,"y":2,"width":3,"height":4}})",
      R"(["/r",30,["window",5],null,true])",
      R"({"text":"\ud83d\ude00\n","list":[1,2,3],"maybe":-0.0,"color":{"red":null},"extra":[[[]]],"ratio":1e39})",
      R"([{"a":"b"},-12.5e-3,true,false,null,"\u00e9\/"])",
  };
}

std::string mutate(const std::string& seed, std::mt19937& rng) {
  static constexpr char kAlphabet[] = "{}[]\",:\\ \n0123456789eE.-+nultrfasu\x01\xff\xc3\xa9";
  std::string s = seed;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0:
        s[at] = kAlphabet[rng() % (sizeof kAlphabet - 1)];
        break;
      case 1:
        s[at] = static_cast<char>(rng());
        break;
      case 2:
        s.erase(at, 1 + rng() % 8);
        break;
      case 3:
        s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 16));
        break;
      case 4:
        s.insert(at, 1, kAlphabet[rng() % (sizeof kAlphabet - 1)]);
        break;
      case 5:
        s.resize(at);
        break;
    }
  }
  return s;
}

template <class T>
void check(const std::string& input) {
  auto first = from_text<T>(input);
  if (!first) {
    const std::string& message = first.error().to_string();
    ASSERT_NE(message.find(" at line "), std::string::npos) << message;
    return;
  }
  const std::string written = to_compact(*first);
  auto second = from_text<T>(written);
  // A float that read as an infinity is written as null, which a float field refuses: the one allowed loss.
  if (!second && second.error().to_string().find("invalid type: null, expected f") == 0) return;
  ASSERT_TRUE(second) << second.error().to_string() << "\n" << written;
  ASSERT_EQ(to_compact(*second), written);
}

TEST(Mutation, ReaderNeverFailsBadly) {
  const auto all = seeds();
  std::mt19937 rng(20240601);
  const auto start = std::chrono::steady_clock::now();
  int count = 0;
  for (; count < kMaxInputs; ++count) {
    if ((count & 1023) == 0 && std::chrono::steady_clock::now() - start > kMaxDuration) break;
    const std::string input = mutate(all[static_cast<size_t>(count) % all.size()], rng);
    switch (count % 7) {
      case 0:
        check<records::RecordingMetadata>(input);
        break;
      case 1:
        check<records::ProjectDocument>(input);
        break;
      case 2:
        check<std::vector<records::ZoomSegment>>(input);
        break;
      case 3:
        check<records::RecordingConfig>(input);
        break;
      case 4:
        check<testing::Sample>(input);
        break;
      case 5:
        check<records::CaptureTargetConfig>(input);
        break;
      case 6: {
        check<nlohmann::json>(input);
        // Opaque reading accepts what a strict JSON parser accepts, repeated keys and depth aside.
        const bool ours = static_cast<bool>(from_text<nlohmann::json>(input));
        ASSERT_EQ(ours, nlohmann::json::accept(input)) << input;
        break;
      }
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(count, 1000);
}

}  // namespace
}  // namespace pv::json
