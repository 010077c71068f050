#include "projects/project_library.h"

#include <unistd.h>

#include "projects/project_document.h"
#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

class ProjectLibraryTest : public testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    set_library_warning_sink([this](const std::string& message) { warnings_.push_back(message); });
  }
  void TearDown() override {
    set_library_warning_sink(nullptr);
    ProjectsFixture::TearDown();
  }
  // A project folder with its document and the named media files.
  void make_project(const fs::path& root, const std::string& name, int64_t updated, const std::string& status,
                    bool is_open, const std::vector<std::string>& files) {
    write(root / name / "project.json", document_text(name, updated, status, is_open));
    for (const auto& file : files) write(root / name / file, "media");
  }
  static std::vector<std::string> ids(const std::vector<ProjectSummary>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.id + (s.can_open ? "+" : "-"));
    return out;
  }
  std::vector<std::string> warnings_;
};

TEST_F(ProjectLibraryTest, ListingChoosesAndOrdersProjects) {
  const fs::path second = base_ / "chosen";
  configure_roots({second});
  make_project(default_root_, "edit-ok", 50, "editing", false, {"raw.mp4", "events.db"});
  make_project(default_root_, "edit-no-video", 90, "editing", false, {"events.db"});
  make_project(default_root_, "interrupted-db", 40, "interrupted", false, {"events.db"});
  make_project(default_root_, "recording-full", 70, "recording", true, {"raw.mp4", "events.db"});
  make_project(default_root_, "recording-empty", 80, "recording", true, {});
  make_project(default_root_, "raw-video-only", 30, "recording", false, {"raw_video.mp4"});
  make_project(second, "second-tie", 50, "editing", true, {"raw.mp4", "events.db"});
  make_project(second, "second-new", 100, "editing", false, {"raw.mp4", "events.db"});
  fs::create_directories(default_root_ / "no-document");
  write(default_root_ / "stray.txt", "not a folder");
  fs::create_directories(default_root_ / "dir-as-media" / "raw.mp4");
  write(default_root_ / "dir-as-media" / "project.json", document_text("dir-as-media", 60, "interrupted"));
  write(default_root_ / "dir-as-media" / "events.db", "db");

  auto list = list_projects(env_);
  ASSERT_TRUE(list);
  // Equal times keep root order (the chosen folder is scanned first). A project without its video is listed,
  // not openable; a folder made for a recording that wrote nothing is not.
  EXPECT_EQ(ids(*list), (std::vector<std::string>{"second-new+", "edit-no-video-", "recording-full+", "dir-as-media-",
                                                  "second-tie+", "edit-ok+", "interrupted-db-", "raw-video-only-"}));
  EXPECT_EQ((*list)[1].problem, "raw.mp4 is missing");
  EXPECT_EQ((*list)[0].path, (second / "second-new").string());
  EXPECT_EQ((*list)[2].status, ProjectStatus::recording);
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Skipping invalid project " + (default_root_ / "no-document").string() +
                              ": Failed to read project " + (default_root_ / "no-document" / "project.json").string() +
                              ": No such file or directory (os error 2)");
}

TEST_F(ProjectLibraryTest, RecoveryOffersTheNewestOpenProjectThatCanOpen) {
  auto none = get_recovery_project(env_);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  make_project(default_root_, "open-no-db", 90, "editing", true, {"raw.mp4"});
  make_project(default_root_, "open-recording", 80, "recording", true, {"raw_video.mp4"});
  make_project(default_root_, "closed", 70, "editing", false, {"raw.mp4", "events.db"});
  EXPECT_FALSE(*get_recovery_project(env_));
  make_project(default_root_, "open-old", 20, "editing", true, {"raw.mp4", "events.db"});
  make_project(default_root_, "open-new", 60, "interrupted", true, {"raw.mp4", "events.db"});
  auto offered = get_recovery_project(env_);
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ((*offered)->id, "open-new");
}

TEST_F(ProjectLibraryTest, CreatingRecordingProjects) {
  fs::remove_all(default_root_);
  now_ = 1700000000123;
  auto first = create_recording_project(env_);
  ASSERT_TRUE(first) << first.error().to_string();
  auto second = create_recording_project(env_);
  ASSERT_TRUE(second);
  EXPECT_EQ(first->path, (default_root_ / "project-1700000000123").string());
  EXPECT_EQ(second->path, (default_root_ / "project-1700000000123-2").string());
  EXPECT_EQ(first->available_bytes, free_bytes_);
  EXPECT_EQ(first->minimum_bytes, 2147483648ull);
  auto document = read_project_document(second->path);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->id, "project-1700000000123-2");
  EXPECT_EQ(document->status, ProjectStatus::recording);
  EXPECT_TRUE(document->is_open);
  EXPECT_EQ(document->created_at_ms, now_);
  EXPECT_EQ(document->name, default_project_name(now_));
  EXPECT_EQ(document->name.size(), std::string("Recording 2023-11-14 22:13").size());

  free_bytes_ = 1610612736ull;
  now_ += 1;
  auto refused = create_recording_project(env_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "Not enough disk space to start recording. At least 2 GB is required; 1.5 GB is available.");
  EXPECT_FALSE(fs::exists(default_root_ / "project-1700000000124"));
}

TEST_F(ProjectLibraryTest, UniqueNamesRunOutToTheProcessId) {
  for (int n = 1; n <= 999; ++n) {
    fs::create_directory(default_root_ / ("project-7" + (n == 1 ? std::string() : "-" + std::to_string(n))));
  }
  EXPECT_EQ(unique_project_folder_name(default_root_, 7), "project-7-" + std::to_string(::getpid()));
  EXPECT_EQ(unique_project_folder_name(default_root_, 8), "project-8");
}

TEST_F(ProjectLibraryTest, FinishingARecordingInsideTheRoot) {
  auto created = create_recording_project(env_);
  ASSERT_TRUE(created);
  now_ += 5000;
  auto finished = create_project_from_recording(env_, default_root_, created->path, -1);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->string(), created->path);
  auto document = read_project_document(*finished);
  EXPECT_EQ(document->status, ProjectStatus::editing);
  EXPECT_EQ(document->duration_seconds, 0.0);
  EXPECT_EQ(document->updated_at_ms, now_);
  EXPECT_TRUE(document->is_open);

  // A missing document fails, and marking the project interrupted then changes nothing.
  fs::remove(fs::path(created->path) / "project.json");
  auto failed = create_project_from_recording(env_, default_root_, created->path, 3);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string().rfind("Failed to read project ", 0), 0u);
  mark_project_interrupted(env_, created->path);
  EXPECT_FALSE(fs::exists(fs::path(created->path) / "project.json"));
}

TEST_F(ProjectLibraryTest, ARecordingOutsideIsMovedIntoANewProject) {
  const fs::path outside = base_ / "loose-recording";
  write(outside / "raw.mp4", "video");
  write(outside / "project.json", "brought along");
  write(outside / "nested" / "events.db", "db");
  write(base_ / "target.txt", "outside the recording");
  fs::create_symlink(base_ / "target.txt", outside / "link");
  auto project = create_project_from_recording(env_, default_root_, outside, 4.5);
  ASSERT_TRUE(project) << project.error().to_string();
  EXPECT_EQ(project->parent_path(), default_root_);
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(read(*project / "raw.mp4"), "video");
  auto document = read_project_document(*project);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->id, project->filename().string());
  EXPECT_EQ(document->duration_seconds, 4.5);
  EXPECT_EQ(document->status, ProjectStatus::editing);
}

TEST_F(ProjectLibraryTest, AFailedDocumentWriteMovesTheRecordingBack) {
  const fs::path outside = base_ / "loose-recording";
  write(outside / "raw.mp4", "video");
  fs::create_directories(outside / "project.json.tmp");  // the new document cannot be written
  auto project = create_project_from_recording(env_, default_root_, outside, 2);
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().to_string(), "Failed to write project autosave: Is a directory (os error 21)");
  EXPECT_EQ(read(outside / "raw.mp4"), "video");
  EXPECT_TRUE(fs::is_empty(default_root_));
}

TEST_F(ProjectLibraryTest, AcrossVolumesTheRecordingIsCopiedAndTheSourceRemoved) {
  // /dev/shm is a memory file system, another volume than the temporary folder, so the rename fails.
  std::error_code error;
  const fs::path other = fs::path("/dev/shm") / ("pv-projects-" + std::to_string(::getpid()));
  fs::create_directories(other / "recording", error);
  if (error) GTEST_SKIP() << "no second volume: " << error.message();
  write(other / "recording" / "raw.mp4", "video");
  write(other / "recording" / "deep" / "events.db", "db");
  fs::create_symlink("raw.mp4", other / "recording" / "link");
  auto project = create_project_from_recording(env_, default_root_, other / "recording", 1);
  const bool source_left = fs::exists(other / "recording");
  fs::remove_all(other);
  ASSERT_TRUE(project) << project.error().to_string();
  EXPECT_FALSE(source_left);
  EXPECT_EQ(read(*project / "deep" / "events.db"), "db");
  EXPECT_TRUE(fs::is_symlink(*project / "link"));
  EXPECT_EQ(read_project_document(*project)->status, ProjectStatus::editing);
}

TEST_F(ProjectLibraryTest, CopyingATreeKeepsLinksAsLinks) {
  const fs::path source = base_ / "src";
  write(source / "a.txt", "a");
  write(source / "deep" / "b.txt", "b");
  write(base_ / "big-outside" / "huge.bin", "outside");
  fs::create_symlink(base_ / "big-outside", source / "dir-link");
  fs::create_symlink("a.txt", source / "file-link");
  fs::create_symlink(source, source / "deep" / "loop");
  ASSERT_TRUE(copy_recording_tree(source, base_ / "copy"));
  EXPECT_EQ(read(base_ / "copy" / "deep" / "b.txt"), "b");
  EXPECT_TRUE(fs::is_symlink(base_ / "copy" / "dir-link"));
  EXPECT_EQ(fs::read_symlink(base_ / "copy" / "file-link"), "a.txt");
  EXPECT_TRUE(fs::is_symlink(base_ / "copy" / "deep" / "loop"));

  auto missing = move_recording_into_project(base_ / "none", base_ / "t");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "Recording directory does not exist: " + (base_ / "none").string());
  auto taken = move_recording_into_project(source, base_ / "copy");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().to_string(), "Project directory already exists: " + (base_ / "copy").string());
  auto unreadable = copy_recording_tree(base_ / "none", base_ / "t2");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().to_string(),
            "Failed to read recording directory: No such file or directory (os error 2)");
}

TEST_F(ProjectLibraryTest, InterruptedAndDiscardedProjects) {
  auto created = create_recording_project(env_);
  ASSERT_TRUE(created);
  now_ += 10;
  mark_project_interrupted(env_, created->path);
  auto document = read_project_document(created->path);
  EXPECT_EQ(document->status, ProjectStatus::interrupted);
  EXPECT_FALSE(document->is_open);
  EXPECT_EQ(document->updated_at_ms, now_);

  fs::create_directories(default_root_ / "no-document");
  discard_unstarted_project(env_, (default_root_ / "no-document").string());
  EXPECT_TRUE(fs::exists(default_root_ / "no-document"));
  write(base_ / "outside" / "project.json", "{}");
  discard_unstarted_project(env_, (base_ / "outside").string());
  EXPECT_TRUE(fs::exists(base_ / "outside" / "project.json"));
  discard_unstarted_project(env_, created->path);
  EXPECT_FALSE(fs::exists(created->path));
}

}  // namespace
}  // namespace pv::projects
