#include "projects/project_document.h"

#include <thread>

#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

class ProjectDocumentTest : public testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    folder_ = default_root_ / "project-1";
    write(folder_ / "project.json", document_text("project-1", 5000, "recording", true));
  }
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path folder_;
};

TEST_F(ProjectDocumentTest, ReadingRules) {
  write(folder_ / "project.json",
        "{\"schema_version\":1,\"id\":\"a\",\"name\":\"n\",\"created_at_ms\":1,\"updated_at_ms\":2,"
        "\"duration_seconds\":12,\"is_open\":false,\"extra\":[1,2]}");
  auto document = read_project_document(folder_);
  ASSERT_TRUE(document) << document.error().to_string();
  EXPECT_EQ(document->status, ProjectStatus::editing);
  EXPECT_EQ(document->duration_seconds, 12.0);
  EXPECT_FALSE(document->editor_state);
  // Unknown keys are not kept: the next change writes the document without them, status included.
  ASSERT_TRUE(set_project_open_state(env_, folder_.string(), true));
  EXPECT_EQ(read(folder_ / "project.json").find("extra"), std::string::npos);
  EXPECT_NE(read(folder_ / "project.json").find("\"status\": \"editing\""), std::string::npos);

  write(folder_ / "project.json", document_text("a", 1).replace(22, 1, "2"));
  auto unsupported = read_project_document(folder_);
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().to_string(), "Unsupported project schema version 2");

  write(folder_ / "project.json", "{\"schema_version\":1}");
  auto broken = read_project_document(folder_);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().to_string(), "Failed to parse project " + (folder_ / "project.json").string() +
                                            ": missing field `id` at line 1 column 20");

  fs::remove(folder_ / "project.json");
  auto missing = read_project_document(folder_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Failed to read project " + (folder_ / "project.json").string() +
                                             ": No such file or directory (os error 2)");
}

TEST_F(ProjectDocumentTest, WriteIsPrettyAndLeavesOnlyTheDocument) {
  ProjectDocument document;
  document.id = "project-1";
  document.name = "Caf\u00e9 \"demo\"";
  document.created_at_ms = 1;
  document.updated_at_ms = 2;
  document.duration_seconds = 12;
  document.is_open = true;
  document.status = ProjectStatus::recording;
  document.editor_state = nlohmann::json::parse(R"({"b":1,"a":[true]})");
  write(folder_ / "project.json.bak", "stale backup");
  ASSERT_TRUE(write_project_document(folder_, document));
  EXPECT_EQ(read(folder_ / "project.json"),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"id\": \"project-1\",\n"
            "  \"name\": \"Caf\u00e9 \\\"demo\\\"\",\n"
            "  \"created_at_ms\": 1,\n"
            "  \"updated_at_ms\": 2,\n"
            "  \"duration_seconds\": 12.0,\n"
            "  \"is_open\": true,\n"
            "  \"status\": \"recording\",\n"
            "  \"editor_state\": {\n"
            "    \"a\": [\n"
            "      true\n"
            "    ],\n"
            "    \"b\": 1\n"
            "  }\n"
            "}");
  EXPECT_EQ(folder_names(), std::vector<std::string>{"project.json"});
  auto back = read_project_document(folder_);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, document.name);
  EXPECT_EQ(back->editor_state, document.editor_state);
}

TEST_F(ProjectDocumentTest, ABackupAloneIsReadAfterACrashMidSave) {
  // The state a crash between moving the old document aside and putting the new one in place leaves.
  fs::rename(folder_ / "project.json", folder_ / "project.json.bak");
  write(folder_ / "project.json.tmp", "{\"schema_ver");
  auto document = load_project_document(env_, folder_.string());
  ASSERT_TRUE(document) << document.error().to_string();
  EXPECT_EQ(document->id, "project-1");
  ASSERT_TRUE(set_project_open_state(env_, folder_.string(), false));
  EXPECT_EQ(folder_names(), std::vector<std::string>{"project.json"});
  EXPECT_FALSE(read_project_document(folder_)->is_open);
}

TEST_F(ProjectDocumentTest, FailedCommitKeepsTheOldDocument) {
  // A folder named project.json.tmp cannot be written as a file: the old document stays in force.
  fs::create_directories(folder_ / "project.json.tmp");
  const std::string before = read(folder_ / "project.json");
  auto failed = set_project_open_state(env_, folder_.string(), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "Failed to write project autosave: Is a directory (os error 21)");
  EXPECT_EQ(read(folder_ / "project.json"), before);
}

TEST_F(ProjectDocumentTest, CommandsChangeTheirFieldsOnly) {
  now_ = 9000;
  ASSERT_TRUE(set_project_open_state(env_, folder_.string(), false));
  auto document = read_project_document(folder_);
  EXPECT_FALSE(document->is_open);
  EXPECT_EQ(document->updated_at_ms, 9000);
  EXPECT_EQ(document->status, ProjectStatus::recording);

  struct Case {
    double given;
    double stored;
  };
  for (const auto& c : std::vector<Case>{{-3, 0}, {12.5, 12.5}, {std::nan(""), 0}}) {
    auto saved = save_project_editor_state(env_, folder_.string(), nlohmann::json{{"zoom", 2}}, c.given);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->duration_seconds, c.stored);
    EXPECT_EQ(saved->status, ProjectStatus::recording);  // the editor's save leaves the status alone
    EXPECT_EQ(read_project_document(folder_)->duration_seconds, c.stored);
  }
  auto with_null = save_project_editor_state(env_, folder_.string(), nlohmann::json(nullptr), 1);
  ASSERT_TRUE(with_null);
  ASSERT_TRUE(with_null->editor_state);
  EXPECT_NE(read(folder_ / "project.json").find("\"editor_state\": null"), std::string::npos);
  EXPECT_FALSE(read_project_document(folder_)->editor_state);
}

TEST_F(ProjectDocumentTest, RenameChecksTheName) {
  const std::string bad = "Project name must contain 1\u2013100 characters without control characters";
  struct Case {
    std::string given;
    std::string stored;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"  Demo  ", "Demo"},
      {"\tDemo\n", "Demo"},
      {"\u3000Demo\u00a0", "Demo"},
      {std::string(100, 'x'), std::string(100, 'x')},
      {std::string(101, 'x'), ""},
      {"\u00e9" + std::string(99, 'x'), "\u00e9" + std::string(99, 'x')},
      {"De\tmo", ""},
      {"De\u0085mo", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto renamed = rename_project(env_, folder_.string(), c.given);
    if (c.stored.empty()) {
      ASSERT_FALSE(renamed) << c.given;
      EXPECT_EQ(renamed.error().to_string(), bad);
    } else {
      ASSERT_TRUE(renamed) << c.given;
      EXPECT_EQ(renamed->name, c.stored);
      EXPECT_EQ(read_project_document(folder_)->name, c.stored);
    }
  }
  // The path is tested before the name.
  auto outside = rename_project(env_, (base_ / "elsewhere").string(), "");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().to_string(), "Project path is outside the Pennyvale recording folders");
}

TEST_F(ProjectDocumentTest, ConcurrentWritersNeverCommitATornDocument) {
  auto writer = [this](size_t name_length) {
    ProjectDocument document;
    document.id = "project-1";
    document.name = std::string(name_length, 'n');
    for (int i = 0; i < 80; ++i) ASSERT_TRUE(write_project_document(folder_, document));
  };
  std::thread a(writer, 10);
  std::thread b(writer, 5000);
  for (int i = 0; i < 80; ++i) {
    auto document = read_project_document(folder_);
    ASSERT_TRUE(document) << document.error().to_string();
  }
  a.join();
  b.join();
  EXPECT_TRUE(read_project_document(folder_));
}

TEST_F(ProjectDocumentTest, AFileWhereTheProjectFolderShouldBe) {
  write(default_root_ / "loose.txt", "x");
  auto loaded = load_project_document(env_, (default_root_ / "loose.txt").string());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().to_string(), "Failed to read project " +
                                            (default_root_ / "loose.txt" / "project.json").string() +
                                            ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace pv::projects
