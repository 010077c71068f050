#include "os/fs/fs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pv::os {
namespace {
namespace fs = std::filesystem;

class FsTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = make_private_temp_dir("pv-fs-test");
    ASSERT_TRUE(dir);
    root_ = *dir;
  }
  void TearDown() override { fs::remove_all(root_); }
  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) { return *read_file(p); }
  fs::path root_;
};

TEST_F(FsTest, FoldersFollowXdgDataHome) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  EXPECT_EQ(app_data_dir(), root_ / "com.orrindell.pennyvale");
  EXPECT_EQ(log_dir(), root_ / "com.orrindell.pennyvale" / "logs");
  EXPECT_EQ(projects_dir(), root_ / "com.orrindell.pennyvale" / "projects");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);  // XDG says relative values are to be ignored
  EXPECT_EQ(app_data_dir(), home_dir() / ".local/share/com.orrindell.pennyvale");
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { had_ ? (void)::setenv(name_, old_.c_str(), 1) : (void)::unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST_F(FsTest, VideosFolderFollowsUserDirsElseTheHomeFolder) {
  ScopedEnv home("HOME", (root_ / "home").string());
  ScopedEnv config("XDG_CONFIG_HOME", (root_ / "config").string());
  fs::create_directories(root_ / "config");
  struct Case {
    const char* dirs;  // user-dirs.dirs, or nullptr for none
    fs::path videos;
  };
  const fs::path h = root_ / "home";
  const Case cases[] = {
      {nullptr, h / "Videos"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n", h / "Filme"},
      {"# comment\nXDG_VIDEOS_DIR=\"/srv/clips\"\n", "/srv/clips"},
      {"XDG_VIDEOS_DIR=\"relative/ignored\"\nXDG_VIDEOS_DIR_X=\"/no\"\n", h / "Videos"},
  };
  for (const Case& c : cases) {
    fs::remove(root_ / "config" / "user-dirs.dirs");
    if (c.dirs) write(root_ / "config" / "user-dirs.dirs", c.dirs);
    EXPECT_EQ(videos_dir(), c.videos) << (c.dirs ? c.dirs : "no user-dirs.dirs");
  }
}

TEST_F(FsTest, ReplaceFileOverwritesExistingTarget) {
  write(root_ / "new", "new contents");
  write(root_ / "target", "old");
  ASSERT_TRUE(replace_file(root_ / "new", root_ / "target"));
  EXPECT_EQ(read(root_ / "target"), "new contents");
  EXPECT_FALSE(fs::exists(root_ / "new"));
  auto missing = replace_file(root_ / "nope", root_ / "target");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().to_string().find("No such file"), std::string::npos);
}

TEST_F(FsTest, DurableWriteLeavesOnlyTheTarget) {
  write(root_ / "doc.json", "old");
  ASSERT_TRUE(write_file_durably(root_ / "doc.json", "{\"a\": 1}"));
  EXPECT_EQ(read(root_ / "doc.json"), "{\"a\": 1}");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  EXPECT_FALSE(write_file_durably(root_ / "missing-dir" / "x", "y"));
}

TEST_F(FsTest, FreeSpaceAndFinalPath) {
  auto free = free_space(root_);
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  EXPECT_FALSE(free_space(root_ / "missing"));

  fs::create_directory(root_ / "real");
  fs::create_directory_symlink(root_ / "real", root_ / "link");
  auto resolved = final_path(root_ / "link" / ".." / "link");
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, *final_path(root_ / "real"));
  EXPECT_FALSE(final_path(root_ / "missing"));
}

TEST_F(FsTest, ReadFileRefusesOversizedFiles) {
  write(root_ / "big", std::string(100, 'x'));
  auto r = read_file(root_ / "big", 10);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().to_string().find("too large"), std::string::npos);
  EXPECT_EQ(read_file(root_ / "big", 100)->size(), 100u);
}

TEST_F(FsTest, PrivateTempDirIsOwnerOnly) {
  struct stat st {};
  ASSERT_EQ(::stat(root_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace pv::os
