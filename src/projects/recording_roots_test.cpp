#include "projects/recording_roots.h"

#include <unistd.h>

#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

using RecordingRootsTest = testing::ProjectsFixture;

TEST_F(RecordingRootsTest, WithoutSettingsTheDefaultFolderIsTheOnlyRoot) {
  fs::remove_all(default_root_);
  auto roots = recording_roots(env_);
  ASSERT_TRUE(roots);
  EXPECT_EQ(*roots, std::vector<fs::path>{default_root_});
  auto current = get_recording_directory(env_);
  ASSERT_TRUE(current);
  EXPECT_EQ(*current, default_root_.string());
  EXPECT_FALSE(fs::exists(default_root_));  // named, not created
}

TEST_F(RecordingRootsTest, ConfiguredFoldersComeFirstWithoutDuplicates) {
  configure_roots({base_ / "a", base_ / "b", base_ / "a/", default_root_, base_ / "./b"});
  auto roots = recording_roots(env_);
  ASSERT_TRUE(roots);
  EXPECT_EQ(*roots, (std::vector<fs::path>{base_ / "a", base_ / "b", default_root_}));
}

TEST_F(RecordingRootsTest, InvalidSettingsAreReported) {
  for (const char* text : {"{}", "5", "[\"/a\", 3]", "[\"/a\"] x", ""}) {
    write(app_data_ / "recording-storage.json", text);
    auto roots = recording_roots(env_);
    ASSERT_FALSE(roots) << text;
    EXPECT_EQ(roots.error().to_string().rfind("Invalid recording storage settings: ", 0), 0u) << text;
  }
  write(app_data_ / "recording-storage.json", "[\"/a\", 3]");
  EXPECT_EQ(recording_roots(env_).error().to_string(),
            "Invalid recording storage settings: invalid type: integer `3`, expected a string at line 1 column 8");
  write(app_data_ / "recording-storage.json", " [\"/a\"]\n");
  EXPECT_TRUE(recording_roots(env_));
  fs::remove(app_data_ / "recording-storage.json");
  fs::create_directories(app_data_ / "recording-storage.json");
  auto unreadable = recording_roots(env_);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().to_string(), "Unable to read recording storage settings: Is a directory (os error 21)");
}

TEST_F(RecordingRootsTest, FreeSpaceRuleAtTheBoundary) {
  struct Case {
    uint64_t available;
    bool sufficient;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {2147483648ull, true, "2.0"}, {2147483647ull, false, "2.0"}, {1610612736ull, false, "1.5"}, {0, false, "0.0"}};
  for (const auto& c : cases) {
    free_bytes_ = c.available;
    auto space = available_disk_space(env_, default_root_);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->sufficient, c.sufficient) << c.available;
    EXPECT_EQ(space->minimum_bytes, 2147483648ull);
    EXPECT_EQ(gigabytes_text(c.available), c.shown);
  }
  free_bytes_ = 1610612736ull;
  auto refused = ensure_disk_space_to_continue(env_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(),
            "Recording cannot continue because less than 2 GB of disk space remains (1.5 GB available).");
  env_.free_space = [](const fs::path&) -> Result<uint64_t> { return Error("Input/output error (os error 5)"); };
  auto failed = available_disk_space(env_, default_root_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "Failed to read available disk space: Input/output error (os error 5)");
}

TEST_F(RecordingRootsTest, StorageStatusMeasuresTheRunningRecordingsFolder) {
  std::vector<fs::path> asked;
  env_.free_space = [&](const fs::path& folder) -> Result<uint64_t> {
    asked.push_back(folder);
    return 5;
  };
  fs::remove_all(default_root_);
  ASSERT_TRUE(get_recording_storage_status(env_));
  EXPECT_TRUE(fs::is_directory(default_root_));  // created before it is measured
  running_ = base_ / "elsewhere" / "project-1";
  auto status = get_recording_storage_status(env_);
  ASSERT_TRUE(status);
  EXPECT_EQ(asked, (std::vector<fs::path>{default_root_, *running_}));
  EXPECT_FALSE(status->sufficient);
  // A recording that is only being finalised is no recording in progress: the rule measures the recording
  // folder again.
  running_.reset();
  finalising_ = {base_ / "elsewhere" / "project-1"};
  ASSERT_TRUE(get_recording_storage_status(env_));
  EXPECT_EQ(asked.back(), default_root_);
}

TEST_F(RecordingRootsTest, ChoosingAFolderWritesTheCompactList) {
  std::vector<fs::path> granted;
  env_.allow_asset_folder = [&](const fs::path& folder) {
    granted.push_back(folder);
    return ok();
  };
  fs::create_directories(base_ / "Videos");
  auto chosen = set_recording_directory(env_, (base_ / "Videos").string());
  ASSERT_TRUE(chosen) << chosen.error().to_string();
  const fs::path folder = base_ / "Videos" / "Pennyvale Recordings";
  EXPECT_EQ(*chosen, folder.string());
  EXPECT_EQ(read(app_data_ / "recording-storage.json"),
            "[\"" + folder.string() + "\",\"" + default_root_.string() + "\"]");
  EXPECT_EQ(granted, std::vector<fs::path>{folder});
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 0);     // probe removed
  EXPECT_EQ(std::distance(fs::directory_iterator(app_data_), fs::directory_iterator()), 2);  // no temp left

  // A second folder goes first; choosing the first again moves it back without duplicating it.
  fs::create_directories(base_ / "Other");
  ASSERT_TRUE(set_recording_directory(env_, (base_ / "Other").string()));
  ASSERT_TRUE(set_recording_directory(env_, (base_ / "Videos").string()));
  EXPECT_EQ(read(app_data_ / "recording-storage.json"), "[\"" + folder.string() + "\",\"" +
                                                            (base_ / "Other" / "Pennyvale Recordings").string() +
                                                            "\",\"" + default_root_.string() + "\"]");
  auto current = get_recording_directory(env_);
  ASSERT_TRUE(current);
  EXPECT_EQ(*current, folder.string());
}

TEST_F(RecordingRootsTest, ChoiceRefusals) {
  fs::create_directories(base_ / "Videos");
  ASSERT_TRUE(set_recording_directory(env_, (base_ / "Videos").string()));

  auto relative = set_recording_directory(env_, "Videos");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().to_string(), "Choose an absolute recording folder");

  // Picking the chosen folder itself nests a new one inside an existing root.
  auto nested = set_recording_directory(env_, (base_ / "Videos" / "Pennyvale Recordings").string());
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error().to_string(), "Choose a folder outside the existing recording folders");
  EXPECT_TRUE(fs::is_directory(base_ / "Videos" / "Pennyvale Recordings" / "Pennyvale Recordings"));

  // A folder around an existing root.
  const fs::path inner = base_ / "Around" / "Pennyvale Recordings" / "inner";
  fs::create_directories(inner);
  configure_roots({inner});
  auto around = set_recording_directory(env_, (base_ / "Around").string());
  ASSERT_FALSE(around);
  EXPECT_EQ(around.error().to_string(), "Choose a folder outside the existing recording folders");

  const std::string before = read(app_data_ / "recording-storage.json");
  free_bytes_ = 2147483647ull;
  fs::create_directories(base_ / "Small");
  auto small = set_recording_directory(env_, (base_ / "Small").string());
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().to_string(), "The recording folder needs at least 2 GB of free space");
  free_bytes_ = 10ull << 30;

  env_.allow_asset_folder = [](const fs::path&) { return Status(Error("scope refused")); };
  auto refused = set_recording_directory(env_, (base_ / "Small").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "scope refused");
  EXPECT_EQ(read(app_data_ / "recording-storage.json"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(app_data_), fs::directory_iterator()), 2);
}

TEST_F(RecordingRootsTest, AGoneRootBlocksNothing) {
  configure_roots({base_ / "gone"});
  fs::create_directories(base_ / "gone-sibling");
  EXPECT_TRUE(set_recording_directory(env_, (base_ / "gone-sibling").string()));
}

TEST_F(RecordingRootsTest, UnwritableFolderIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  fs::create_directories(base_ / "ro" / "Pennyvale Recordings");
  fs::permissions(base_ / "ro" / "Pennyvale Recordings", fs::perms::owner_read | fs::perms::owner_exec);
  auto refused = set_recording_directory(env_, (base_ / "ro").string());
  fs::permissions(base_ / "ro" / "Pennyvale Recordings", fs::perms::owner_all);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Recording folder is not writable: Permission denied (os error 13)");
}

TEST_F(RecordingRootsTest, AssetScopeGetsEveryRootUntilARefusal) {
  configure_roots({base_ / "a", base_ / "b"});
  std::vector<fs::path> granted;
  env_.allow_asset_folder = [&](const fs::path& folder) {
    granted.push_back(folder);
    return folder == base_ / "b" ? Status(Error("refused")) : ok();
  };
  auto status = allow_recording_roots_in_asset_scope(env_);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "refused");
  EXPECT_EQ(granted, (std::vector<fs::path>{base_ / "a", base_ / "b"}));
}

}  // namespace
}  // namespace pv::projects
