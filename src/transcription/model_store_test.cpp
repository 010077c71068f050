#include "transcription/model_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "transcription/download_state.h"
#include "transcription/model_deletion.h"
#include "transcription/test_support.h"

namespace pv::transcription {
namespace {

namespace fs = std::filesystem;
using testing::ModelFixture;

constexpr std::string_view fresh_status =
    R"({"selected_model_id":null,"ready":false,"models":[)"
    R"({"id":"large-v3-turbo-q5_0","engine_id":"whisper_cpp","name":"Whisper Turbo",)"
    R"("description":"Recommended for Chinese and mixed Chinese-English speech","size_label":"547 MB",)"
    R"("recommended":true,"downloaded":false},)"
    R"({"id":"small","engine_id":"whisper_cpp","name":"Whisper Small",)"
    R"("description":"Uses less memory and works well on older devices","size_label":"466 MB",)"
    R"("recommended":false,"downloaded":false}],"active_download":null})";

std::string status_text(const TranscriptionEnv& env) {
  auto status = transcription_models_status(env);
  return status ? json::to_compact(*status) : "error: " + status.error().to_string();
}

using ModelStore = ModelFixture;

TEST_F(ModelStore, TheFreshStateAndTheCatalogue) {
  EXPECT_EQ(status_text(env_), fresh_status);
  auto catalogue = model_catalog();
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue[0].download_url,
            "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(catalogue[0].sha1, "e050f7970618a659205450ad97eb95a18d69c9ee");
  EXPECT_EQ(catalogue[1].sha1, "55356645c2b361a969dfd0ef2c5a50d530afd8d5");
  EXPECT_FALSE(fs::exists(data_ / "transcription"));  // reading creates nothing

  ::setenv("PENNYVALE_MODEL_BASE_URL", "http://127.0.0.1:9/models/", 1);
  ::setenv("PENNYVALE_MODEL_SHA1", "small=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA, large-v3-turbo-q5_0=short", 1);
  catalogue = model_catalog();
  ::unsetenv("PENNYVALE_MODEL_BASE_URL");
  ::unsetenv("PENNYVALE_MODEL_SHA1");
  EXPECT_EQ(catalogue[1].download_url, "http://127.0.0.1:9/models/ggml-small.bin");
  EXPECT_EQ(catalogue[1].sha1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(catalogue[0].sha1, "e050f7970618a659205450ad97eb95a18d69c9ee");  // a malformed pair changes nothing
}

TEST_F(ModelStore, SelectingStoresTheExactSettingsAndSendsTheState) {
  auto selected = select_transcription_model(env_, "small");
  ASSERT_TRUE(selected) << selected.error().to_string();
  EXPECT_EQ(selected->selected_model_id, "small");
  EXPECT_FALSE(selected->ready);
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"small\"\n}");
  EXPECT_FALSE(fs::exists(settings_path().string() + ".tmp"));
  EXPECT_FALSE(fs::exists(settings_path().string() + ".bak"));
  auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "transcription-models-changed");
  EXPECT_EQ(sent[0].payload["selected_model_id"], "small");

  const struct { const char* id; } unknown[] = {{"Small"}, {""}, {"small "}};
  for (const auto& c : unknown) {
    auto refused = select_transcription_model(env_, c.id);
    ASSERT_FALSE(refused) << c.id;
    EXPECT_EQ(refused.error().to_string(), std::string("Unknown transcription model: ") + c.id);
  }
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": \"small\"\n}");
  EXPECT_EQ(events().size(), 1u);

  ASSERT_TRUE(save_model_settings(env_, records::ModelSettings{}));
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": null\n}");
}

TEST_F(ModelStore, AModelIsReadyFromOneMebibyteOnAndLinksAreFollowed) {
  ASSERT_TRUE(select_transcription_model(env_, "small"));
  const fs::path model = model_path("ggml-small.bin");
  const struct {
    uint64_t size;
    bool ready;
  } cases[] = {{0, false}, {1'048'575, false}, {1'048'576, true}, {3'000'000, true}};
  for (const auto& c : cases) {
    write(model, std::string(c.size, 'm'));
    EXPECT_EQ(model_file_ready(model), c.ready) << c.size;
    auto status = transcription_models_status(env_);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->ready, c.ready) << c.size;
    EXPECT_EQ(status->models[1].downloaded, c.ready) << c.size;
    EXPECT_FALSE(status->models[0].downloaded);
    auto resolved = resolve_selected_model(env_, "whisper_cpp");
    if (c.ready) {
      ASSERT_TRUE(resolved) << resolved.error().to_string();
      EXPECT_EQ(*resolved, model);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().to_string(), "TRANSCRIPTION_MODEL_REQUIRED");
    }
  }
  // A link counts by what it points to; a dangling link is no model.
  const fs::path turbo = model_path("ggml-large-v3-turbo-q5_0.bin");
  fs::create_symlink(model, turbo);
  EXPECT_TRUE(model_file_ready(turbo));
  fs::remove(model);
  EXPECT_FALSE(model_file_ready(turbo));
  fs::create_directories(model);  // a folder is no model either
  EXPECT_FALSE(model_file_ready(model));
}

TEST_F(ModelStore, ResolvingTheSelectionFollowsItsOrder) {
  auto resolved = resolve_selected_model(env_, "whisper_cpp");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().to_string(), "TRANSCRIPTION_MODEL_REQUIRED");

  const struct {
    const char* settings;
    const char* engine;
    const char* text;
  } cases[] = {
      {"{\"selected_model_id\": null}", "whisper_cpp", "TRANSCRIPTION_MODEL_REQUIRED"},
      {"{\"selected_model_id\": \"tiny\"}", "whisper_cpp", "Unknown transcription model: tiny"},
      {"{\"selected_model_id\": \"small\"}", "Whisper_cpp",
       "The selected model belongs to whisper_cpp, not Whisper_cpp"},
      {"{\"selected_model_id\": \"small\"}", "whisper_cpp", "TRANSCRIPTION_MODEL_REQUIRED"},
  };
  for (const auto& c : cases) {
    write(settings_path(), c.settings);
    auto result = resolve_selected_model(env_, c.engine);
    ASSERT_FALSE(result) << c.settings;
    EXPECT_EQ(result.error().to_string(), c.text);
  }
  // A hand-edited id the catalogue does not know is reported as stored, never ready.
  write(settings_path(), "{\"selected_model_id\": \"tiny\"}");
  auto status = transcription_models_status(env_);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->selected_model_id, "tiny");
  EXPECT_FALSE(status->ready);
}

TEST_F(ModelStore, SettingsFilesAreReadByTheRecordRules) {
  const struct {
    const char* bytes;
    std::optional<std::string> selected;
    const char* error;
  } cases[] = {
      {"{\"selected_model_id\": null, \"theme\": \"dark\"}", std::nullopt, nullptr},
      {"{}", std::nullopt, nullptr},
      {"{\"other\": 1, \"selected_model_id\": \"small\"}", "small", nullptr},
      {"{\"selected_model_id\": \"small\", \"selected_model_id\": \"small\"}", std::nullopt,
       "Failed to parse transcription model settings: duplicate field `selected_model_id` at line 1 column 50"},
      {"{\"selected_model_id\": 5}", std::nullopt,
       "Failed to parse transcription model settings: invalid type: integer `5`, expected a string at line 1 column "
       "23"},
      {"[", std::nullopt, "Failed to parse transcription model settings: EOF while parsing a list at line 1 column 1"},
  };
  for (const auto& c : cases) {
    write(settings_path(), c.bytes);
    auto settings = load_model_settings(env_);
    if (c.error) {
      ASSERT_FALSE(settings) << c.bytes;
      EXPECT_EQ(settings.error().to_string(), c.error);
      auto status = transcription_models_status(env_);
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().to_string(), c.error);
    } else {
      ASSERT_TRUE(settings) << c.bytes << ": " << settings.error().to_string();
      EXPECT_EQ(settings->selected_model_id, c.selected) << c.bytes;
    }
  }
  fs::remove(settings_path());
  fs::create_directories(settings_path());  // a folder reads as no selection
  auto settings = load_model_settings(env_);
  ASSERT_TRUE(settings);
  EXPECT_FALSE(settings->selected_model_id);
}

TEST_F(ModelStore, DigestsCompareWithoutRegardToCase) {
  const std::string digest = "55356645c2b361a969dfd0ef2c5a50d530afd8d5";
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verify_model_digest(upper, digest));
  EXPECT_TRUE(verify_model_digest(digest, digest));
  std::string one_off = digest;
  one_off[39] = '6';
  for (const std::string& bad : {one_off, digest.substr(0, 39), digest + "0", std::string()}) {
    Status status = verify_model_digest(bad, digest);
    ASSERT_FALSE(status) << bad;
    EXPECT_EQ(status.error().to_string(), "Downloaded model failed its integrity check");
  }
}

TEST_F(ModelStore, DeletingFollowsTheSelectionAndTheDownloadRecord) {
  const fs::path small = model_path("ggml-small.bin");
  const fs::path partial = model_path("ggml-small.bin.download");

  // Absent but selected: succeeds and clears the selection.
  ASSERT_TRUE(select_transcription_model(env_, "small"));
  clear_events();
  auto deleted = delete_transcription_model(env_, "small");
  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_FALSE(deleted->selected_model_id);
  EXPECT_EQ(read(settings_path()), "{\n  \"selected_model_id\": null\n}");
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(events()[0].name, "transcription-models-changed");

  // Not selected: the file goes, settings.json is not written.
  ASSERT_TRUE(select_transcription_model(env_, "large-v3-turbo-q5_0"));
  write(small, std::string(1'048'576, 's'));
  write(partial, "partial");
  struct stat before {};
  ASSERT_EQ(::stat(settings_path().c_str(), &before), 0);
  deleted = delete_transcription_model(env_, "small");
  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_FALSE(fs::exists(small));
  EXPECT_EQ(read(partial), "partial");  // a download's partial file survives
  struct stat after {};
  ASSERT_EQ(::stat(settings_path().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(deleted->selected_model_id, "large-v3-turbo-q5_0");

  // During a download of that model: refused, nothing touched; another model may go.
  write(small, std::string(1'048'576, 's'));
  ASSERT_EQ(active_model_download().claim("small").outcome, ClaimOutcome::claimed);
  clear_events();
  deleted = delete_transcription_model(env_, "small");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().to_string(), "Cannot delete a model that is currently downloading");
  EXPECT_TRUE(fs::exists(small));
  EXPECT_TRUE(events().empty());
  deleted = delete_transcription_model(env_, "large-v3-turbo-q5_0");
  ASSERT_TRUE(deleted) << deleted.error().to_string();
  ASSERT_TRUE(deleted->active_download);
  EXPECT_EQ(deleted->active_download->model_id, "small");
  active_model_download().clear();

  // Unknown ids, and a file that cannot be removed (a non-empty folder in its place).
  deleted = delete_transcription_model(env_, "tiny");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().to_string(), "Unknown transcription model: tiny");
  fs::remove(small);
  write(small / "inside", "x");
  deleted = delete_transcription_model(env_, "small");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().to_string(), "Failed to delete transcription model: Directory not empty (os error 39)");
}

}  // namespace
}  // namespace pv::transcription
