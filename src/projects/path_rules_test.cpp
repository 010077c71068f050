#include "projects/path_rules.h"

#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

class PathRulesTest : public testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    second_root_ = base_ / "videos" / "Pennyvale Recordings";
    fs::create_directories(second_root_ / "p2");
    configure_roots({second_root_});
    write(default_root_ / "p1" / "project.json", document_text("p1", 1));
    fs::create_directories(default_root_ / "p1" / "sub");
    write(default_root_ / "loose.txt", "not a project");
    write(base_ / "outside" / "secret.txt", "outside");
    fs::create_symlink(base_ / "outside", default_root_ / "escape");
    fs::create_symlink(default_root_ / "p1", second_root_ / "alias");
  }
  fs::path second_root_;
};

constexpr const char* no_such_file = "No such file or directory (os error 2)";
constexpr const char* must_be_absolute = "Project path must be absolute and cannot contain '..'";
constexpr const char* outside_roots = "Project path is outside the Pennyvale recording folders";

// "=path" for a success with that path, otherwise the exact error text.
std::string outcome(const Result<fs::path>& result) {
  return result ? "=" + result->string() : result.error().to_string();
}

TEST_F(PathRulesTest, ValidateFindsTheContainingRoot) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {(default_root_ / "p1").string(), "=" + default_root_.string()},
      {(second_root_ / "p2").string(), "=" + second_root_.string()},
      {(default_root_ / "p1" / "raw.mp4").string(), "=" + default_root_.string()},
      {(default_root_ / "not-yet").string(), "=" + default_root_.string()},
      {(default_root_ / "P1").string(), "=" + default_root_.string()},
      {default_root_.string(), outside_roots},
      {second_root_.string() + "/", outside_roots},
      {(base_ / "outside").string(), outside_roots},
      {(default_root_ / "escape").string(), outside_roots},
      {(default_root_ / "escape" / "secret.txt").string(), outside_roots},
      {(second_root_ / "alias").string(), "=" + default_root_.string()},  // a link inside the roots is fine
      {(default_root_ / "p1" / ".." / "p1").string(), must_be_absolute},
      {(default_root_ / "..").string(), must_be_absolute},
      {"p1", must_be_absolute},
      {"", must_be_absolute},
      {(default_root_ / "missing" / "x").string(), no_such_file},
      {"/", outside_roots},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(validate_project_path(env_, c.path)), c.expected) << c.path;
  }
}

TEST_F(PathRulesTest, ProjectFolderMustBeAnExistingDirectChild) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {(default_root_ / "p1").string(), "=" + (default_root_ / "p1").string()},
      {(default_root_ / "p1" / "sub").string(), "Project path must identify a direct child of the projects directory"},
      {(default_root_ / "not-yet").string(), std::string("Project does not exist: ") + no_such_file},
      {(default_root_ / "P1").string(), std::string("Project does not exist: ") + no_such_file},
      {(second_root_ / "alias").string(), "=" + (default_root_ / "p1").string()},
      {(default_root_ / "loose.txt").string(), "=" + (default_root_ / "loose.txt").string()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(resolve_project_folder(env_, c.path)), c.expected) << c.path;
  }
  EXPECT_EQ(outcome(resolve_project_dir(base_ / "gone", default_root_ / "p1")),
            std::string("Failed to resolve projects directory: ") + no_such_file);
  EXPECT_EQ(outcome(resolve_project_dir(second_root_, default_root_ / "p1")),
            "Project path is outside the Pennyvale projects directory");
}

TEST_F(PathRulesTest, ResourcesLieInsideAnExistingProject) {
  struct Case {
    fs::path path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {default_root_ / "p1" / "raw.mp4", "=" + (default_root_ / "p1" / "raw.mp4").string()},
      {default_root_ / "p1" / "sub", "=" + (default_root_ / "p1" / "sub").string()},
      {default_root_ / "loose.txt", "=" + (default_root_ / "loose.txt").string()},
      {default_root_ / "ghost" / "raw.mp4", std::string("Failed to resolve project resource parent: ") + no_such_file},
      {default_root_ / "ghost", std::string("Project does not exist: ") + no_such_file},
      {default_root_, "Project resource cannot be the projects directory itself"},
      {base_ / "outside" / "secret.txt", "Project resource is outside the Pennyvale projects directory"},
      {default_root_ / "escape" / "secret.txt", "Project resource is outside the Pennyvale projects directory"},
      {default_root_ / "p1" / ".." / "p1", "Project resource path must be absolute and cannot contain '..'"},
      {"p1/raw.mp4", "Project resource path must be absolute and cannot contain '..'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(resolve_project_resource(default_root_, c.path)), c.expected) << c.path;
  }
}

TEST_F(PathRulesTest, PathExistsAnswersInsideProjectsOnly) {
  auto exists = [&](const fs::path& p) {
    auto r = project_path_exists(env_, p.string());
    return r ? std::string(*r ? "true" : "false") : r.error().to_string();
  };
  EXPECT_EQ(exists(default_root_ / "p1"), "true");
  EXPECT_EQ(exists(default_root_ / "p1" / "project.json"), "true");
  EXPECT_EQ(exists(default_root_ / "p1" / "raw.mp4"), "false");
  // A file where a folder is expected: nothing can exist below it.
  EXPECT_EQ(exists(default_root_ / "p1" / "project.json" / "x"), "false");
  EXPECT_EQ(exists(default_root_), outside_roots);
  EXPECT_EQ(exists(default_root_ / "ghost"), std::string("Project does not exist: ") + no_such_file);
  EXPECT_EQ(exists(default_root_ / "ghost" / "x"), no_such_file);
}

TEST_F(PathRulesTest, BrokenSettingsFailEveryRule) {
  write(app_data_ / "recording-storage.json", "{}");
  auto result = validate_project_path(env_, (default_root_ / "p1").string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string().rfind("Invalid recording storage settings: ", 0), 0u);
}

TEST_F(PathRulesTest, DeleteRemovesProjectsAndAcceptsGoneOnes) {
  write(default_root_ / "p1" / "raw.mp4", "video");
  fs::create_symlink(base_ / "outside", default_root_ / "p1" / "link-out");
  ASSERT_TRUE(delete_recording(env_, (default_root_ / "p1").string()));
  EXPECT_FALSE(fs::exists(default_root_ / "p1"));
  EXPECT_TRUE(fs::exists(base_ / "outside" / "secret.txt"));  // links are removed, not followed
  EXPECT_TRUE(delete_recording(env_, (default_root_ / "p1").string()));

  auto deeper = delete_recording(env_, (second_root_ / "p2" / "missing.txt").string());
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error().to_string(), "Project path is outside the Pennyvale projects directory");
  auto nested = delete_recording(env_, (default_root_ / "escape").string());
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().to_string(), outside_roots);
  EXPECT_TRUE(fs::exists(base_ / "outside"));
}

TEST_F(PathRulesTest, DeleteRefusesTheRunningRecording) {
  running_ = second_root_ / "p2";
  auto refused = delete_recording(env_, (second_root_ / "p2").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Cannot delete the recording that is in progress");
  EXPECT_TRUE(fs::exists(second_root_ / "p2"));
  running_.reset();
  EXPECT_TRUE(delete_recording(env_, (second_root_ / "p2").string()));
  EXPECT_FALSE(fs::exists(second_root_ / "p2"));
}

TEST_F(PathRulesTest, DeleteRefusesARecordingStillFinalisingWhileTheNextOneRuns) {
  fs::create_directories(second_root_ / "p3");
  finalising_ = {second_root_ / "p2"};
  running_ = second_root_ / "p3";
  for (const char* name : {"p2", "p3"}) {
    auto refused = delete_recording(env_, (second_root_ / name).string());
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().to_string(), "Cannot delete the recording that is in progress");
    EXPECT_TRUE(fs::exists(second_root_ / name));
  }
  finalising_.clear();
  EXPECT_TRUE(delete_recording(env_, (second_root_ / "p2").string()));
  EXPECT_FALSE(fs::exists(second_root_ / "p2"));
}

}  // namespace
}  // namespace pv::projects
