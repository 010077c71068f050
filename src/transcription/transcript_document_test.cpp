#include "transcription/transcript_document.h"

#include <gtest/gtest.h>

#include <thread>

#include "projects/test_fixture.h"
#include "transcription/transcript_commands.h"

namespace pv::transcription {
namespace {

namespace fs = std::filesystem;
using records::TranscriptDocument;
using records::TranscriptSegment;

TranscriptDocument sample_document() {
  TranscriptDocument document;
  document.engine_id = "whisper_cpp";
  document.model_name = "ggml-small.bin";
  document.language = "en";
  document.created_at_ms = 1'765'000'000'123;
  document.source_name = "raw_audio.m4a";
  document.segments = {{"segment-1", 0, 1500, "Hello there"}, {"segment-2", 1500, 3200, "\"quoted\" text"}};
  return document;
}

constexpr std::string_view sample_bytes =
    "{\n"
    "  \"schema_version\": 1,\n"
    "  \"engine_id\": \"whisper_cpp\",\n"
    "  \"model_name\": \"ggml-small.bin\",\n"
    "  \"language\": \"en\",\n"
    "  \"created_at_ms\": 1765000000123,\n"
    "  \"source_name\": \"raw_audio.m4a\",\n"
    "  \"segments\": [\n"
    "    {\n"
    "      \"id\": \"segment-1\",\n"
    "      \"start_ms\": 0,\n"
    "      \"end_ms\": 1500,\n"
    "      \"text\": \"Hello there\"\n"
    "    },\n"
    "    {\n"
    "      \"id\": \"segment-2\",\n"
    "      \"start_ms\": 1500,\n"
    "      \"end_ms\": 3200,\n"
    "      \"text\": \"\\\"quoted\\\" text\"\n"
    "    }\n"
    "  ]\n"
    "}";

class TranscriptTest : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    project_ = default_root_ / "project-1";
    fs::create_directories(project_);
  }
  [[nodiscard]] fs::path file(std::string_view suffix = "") const {
    return project_ / (std::string("transcript.json") + std::string(suffix));
  }
  fs::path project_;
};

TEST_F(TranscriptTest, WritesTheExactLayout) {
  EXPECT_EQ(transcript_json(sample_document()), sample_bytes);
  TranscriptDocument empty = sample_document();
  empty.segments.clear();
  const std::string empty_bytes = transcript_json(empty);
  EXPECT_TRUE(empty_bytes.ends_with("\"source_name\": \"raw_audio.m4a\",\n  \"segments\": []\n}")) << empty_bytes;

  auto saved = save_project_transcript(env_, project_.string(), sample_document());
  ASSERT_TRUE(saved) << saved.error().to_string();
  EXPECT_EQ(*saved, sample_document());
  EXPECT_EQ(read(file()), sample_bytes);
  EXPECT_FALSE(fs::exists(file(".tmp")));
  EXPECT_FALSE(fs::exists(file(".bak")));

  auto loaded = load_project_transcript(env_, project_.string());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, sample_document());
}

TEST_F(TranscriptTest, RefusesBadDocumentsBeforeWritingAnything) {
  const auto with_segments = [](std::vector<TranscriptSegment> segments) {
    TranscriptDocument document = sample_document();
    document.segments = std::move(segments);
    return document;
  };
  TranscriptDocument schema_2 = sample_document();
  schema_2.schema_version = 2;
  const struct {
    const char* name;
    TranscriptDocument document;
    const char* text;
  } cases[] = {
      {"duplicate id", with_segments({{"a", 0, 10, "x"}, {"a", 20, 30, "y"}}),
       "Transcript contains an invalid segment"},
      {"no duration", with_segments({{"a", 1000, 1000, "x"}}), "Transcript contains an invalid segment"},
      {"end before start", with_segments({{"a", 1000, 999, "x"}}), "Transcript contains an invalid segment"},
      {"blank id", with_segments({{" \t\u3000", 0, 10, "x"}}), "Transcript contains an invalid segment"},
      {"schema 2", schema_2, "Unsupported transcript schema version 2"},
  };
  for (const auto& c : cases) {
    auto saved = save_project_transcript(env_, project_.string(), c.document);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error().to_string(), c.text) << c.name;
    EXPECT_TRUE(fs::is_empty(project_)) << c.name;
  }
  // The checks come before the path rules.
  auto outside = save_project_transcript(env_, base_.string(), schema_2);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().to_string(), "Unsupported transcript schema version 2");
  EXPECT_FALSE(save_project_transcript(env_, base_.string(), sample_document()));
}

TEST_F(TranscriptTest, LoadsWhatTheRulesAllowAndNamesTheFaultOtherwise) {
  std::string bytes(sample_bytes);
  const std::string path = file().string();
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = bytes;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const struct {
    const char* name;
    std::string text;
    const char* error;  // empty: loads as the sample document
  } cases[] = {
      {"compact",
       R"({"schema_version":1,"engine_id":"whisper_cpp","model_name":"ggml-small.bin","language":"en",)"
       R"("created_at_ms":1765000000123,"source_name":"raw_audio.m4a","segments":[{"id":"segment-1",)"
       R"("start_ms":0,"end_ms":1500,"text":"Hello there"},{"id":"segment-2","start_ms":1500,)"
       R"("end_ms":3200,"text":"\"quoted\" text"}]})",
       ""},
      {"extra member", replaced("\"language\"", "\"speaker\": {\"n\": [1]},\n  \"language\""), ""},
      {"missing source_name", replaced("  \"source_name\": \"raw_audio.m4a\",\n", ""),
       "missing field `source_name` at line 21 column 1"},
      {"repeated text", replaced("\"text\": \"Hello there\"", "\"text\": \"a\", \"text\": \"b\""),
       "duplicate field `text` at line 13 column 25"},
      {"trailing garbage", bytes + "\n]", "trailing characters at line 23 column 1"},
      {"invalid segment", replaced("\"end_ms\": 1500", "\"end_ms\": 0"), ""},
      {"invalid UTF-8", replaced("Hello", "\xff\xfe"), ""},
  };
  for (const auto& c : cases) {
    write(file(), c.text);
    auto loaded = load_project_transcript(env_, project_.string());
    const std::string name = c.name;
    if (name == "invalid segment") {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().to_string(), "Transcript contains an invalid segment");
    } else if (name == "invalid UTF-8") {
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error().to_string(),
                "Failed to read transcript " + path + ": stream did not contain valid UTF-8");
    } else if (*c.error == '\0') {
      ASSERT_TRUE(loaded) << name << ": " << loaded.error().to_string();
      ASSERT_TRUE(loaded->has_value()) << name;
      EXPECT_EQ(**loaded, sample_document()) << name;
    } else {
      ASSERT_FALSE(loaded) << name;
      EXPECT_EQ(loaded.error().to_string(), "Failed to parse transcript " + path + ": " + c.error) << name;
    }
  }
}

TEST_F(TranscriptTest, NoTranscriptIsNullAndAFolderIsNoTranscript) {
  auto loaded = load_project_transcript(env_, project_.string());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_FALSE(loaded->has_value());
  fs::create_directories(file());
  loaded = load_project_transcript(env_, project_.string());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  EXPECT_FALSE(loaded->has_value());
}

TEST_F(TranscriptTest, AFailedWriteKeepsTheOldTranscript) {
  ASSERT_TRUE(write_transcript(project_, sample_document()));
  TranscriptDocument changed = sample_document();
  changed.language = "zh";

  // The temporary file cannot be written: a folder stands in its place.
  fs::create_directories(file(".tmp"));
  Status status = write_transcript(project_, changed);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "Failed to write transcript: Is a directory (os error 21)");
  EXPECT_EQ(read(file()), sample_bytes);
  fs::remove(file(".tmp"));

  // The new file cannot be moved into place: the old one comes back from the backup.
  const RenameFn refuse_tmp = [](const fs::path& from, const fs::path& to) -> Status {
    if (from.extension() == ".tmp") return Error("Input/output error (os error 5)");
    return rename_path(from, to);
  };
  status = write_transcript(project_, changed, refuse_tmp);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "Failed to save transcript: Input/output error (os error 5)");
  EXPECT_EQ(read(file()), sample_bytes);
  EXPECT_FALSE(fs::exists(file(".bak")));

  // The old file cannot be moved aside.
  const RenameFn refuse_backup = [](const fs::path& from, const fs::path& to) -> Status {
    if (to.extension() == ".bak") return Error("Read-only file system (os error 30)");
    return rename_path(from, to);
  };
  status = write_transcript(project_, changed, refuse_backup);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "Failed to prepare transcript update: Read-only file system (os error 30)");
  EXPECT_EQ(read(file()), sample_bytes);
}

TEST_F(TranscriptTest, ABackupLeftByACrashLoadsAndTheNextSaveRestoresTheFile) {
  write(file(".bak"), std::string(sample_bytes));
  auto loaded = load_project_transcript(env_, project_.string());
  ASSERT_TRUE(loaded) << loaded.error().to_string();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(**loaded, sample_document());

  write(file(".bak"), "{");
  loaded = load_project_transcript(env_, project_.string());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().to_string(),
            "Failed to parse transcript " + file(".bak").string() + ": EOF while parsing an object at line 1 column 1");

  ASSERT_TRUE(save_project_transcript(env_, project_.string(), sample_document()));
  EXPECT_EQ(read(file()), sample_bytes);
  EXPECT_FALSE(fs::exists(file(".bak")));

  // With transcript.json present, a stale backup is never read.
  write(file(".bak"), "{");
  EXPECT_TRUE(load_project_transcript(env_, project_.string()));
}

TEST_F(TranscriptTest, WritersOfOneProjectTakeTurns) {
  TranscriptDocument other = sample_document();
  other.segments.push_back({"segment-3", 4000, 5000, "more"});
  const std::string other_bytes = transcript_json(other);
  std::atomic<int> failures = 0;
  auto writer = [&](const TranscriptDocument& document) {
    for (int i = 0; i < 40; ++i) {
      if (!write_transcript(project_, document)) ++failures;
    }
  };
  std::thread a(writer, sample_document());
  std::thread b(writer, other);
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  const std::string final_bytes = read(file());
  EXPECT_TRUE(final_bytes == sample_bytes || final_bytes == other_bytes);
  EXPECT_FALSE(fs::exists(file(".tmp")));
  EXPECT_FALSE(fs::exists(file(".bak")));
}

}  // namespace
}  // namespace pv::transcription
