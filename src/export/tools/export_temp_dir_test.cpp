#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "export/tools/export_temp_dir.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using pv::export_tools::ExportTempDir;

TEST(ExportTempDir, NamedFreshAndRemovedWithItsContents) {
  pv::os::ScopedTempDir parent("pv-export-temp");
  std::set<fs::path> seen;
  for (int i = 0; i < 50; ++i) {
    auto made = ExportTempDir::create_in(parent.path);
    ASSERT_TRUE(made) << made.error().to_string();
    fs::path dir = made->path();
    EXPECT_EQ(dir.parent_path(), parent.path);
    EXPECT_TRUE(std::regex_match(dir.filename().string(), std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(seen.insert(dir).second);
    {
      ExportTempDir moved = std::move(made.value());
      fs::create_directory(dir / "sub");
      std::ofstream(dir / "sub" / "composited.mp4") << "bytes";
    }
    EXPECT_FALSE(fs::exists(dir));
  }
}

TEST(ExportTempDir, CreationErrorsNameTheAttemptedFolder) {
  pv::os::ScopedTempDir parent("pv-export-temp");
  std::ofstream(parent.path / "file") << "x";
  struct Case {
    fs::path in;
    std::string message;
  } cases[] = {{parent.path / "file", "Not a directory"}, {parent.path / "missing", "No such file or directory"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto made = ExportTempDir::create_in(c.in);
    ASSERT_FALSE(made);
    std::regex shape(c.message + " at path \"" + c.in.string() + R"(/\.tmp[A-Za-z0-9]{6}")");
    EXPECT_TRUE(std::regex_match(made.error().to_string(), shape)) << made.error().to_string();
  }
  EXPECT_EQ(pv::export_tools::quoted_path("a\\b\"c"), "\"a\\\\b\\\"c\"");
}

namespace {

// Makes a temporary folder in a child process that then ends without removing it, as a killed export does;
// answers the folder.
fs::path folder_of_a_killed_owner(const fs::path& parent) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto made = ExportTempDir::create_in(parent);
    std::string path = made ? made->path().string() : std::string();
    if (made) std::ofstream(made->path() / "composited.temp.mp4") << "half a render";
    (void)!::write(fds[1], path.data(), path.size());
    ::_exit(0);  // no destructor runs: the folder stays
  }
  ::close(fds[1]);
  std::string path;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) path.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return path;
}

}  // namespace

TEST(ExportTempDir, LeftoversOfEndedOwnersAreSweptAndNothingElse) {
  pv::os::ScopedTempDir parent("pv-export-temp");
  const fs::path leftover = folder_of_a_killed_owner(parent.path);
  ASSERT_FALSE(leftover.empty());
  ASSERT_TRUE(fs::exists(leftover / "composited.temp.mp4"));
  // An unmarked folder of the same shape and a user's file stay, as does a folder still owned.
  fs::create_directory(parent.path / ".tmpUSERS1");
  std::ofstream(parent.path / ".tmpUSERS1" / "keep") << "x";
  std::ofstream(parent.path / "video.mp4") << "x";
  {
    auto live = ExportTempDir::create_in(parent.path);  // sweeps first, then holds its own folder
    ASSERT_TRUE(live);
    // (The forked owner drew its name from a copy of this thread's generator, so the new folder may take the
    // same name: what counts is that the leftover's contents went.)
    EXPECT_FALSE(fs::exists(leftover / "composited.temp.mp4"));
    EXPECT_EQ(pv::export_tools::sweep_stale_temp_dirs(parent.path), 0u);
    EXPECT_TRUE(fs::exists(live->path() / pv::export_tools::temp_dir_marker));
  }
  EXPECT_TRUE(fs::exists(parent.path / ".tmpUSERS1" / "keep"));
  EXPECT_TRUE(fs::exists(parent.path / "video.mp4"));
}

TEST(ExportTempDir, TheNextStartSweepsTheListedParents) {
  pv::os::ScopedTempDir data("pv-export-temp-data");
  pv::os::ScopedTempDir a("pv-export-temp-a");
  pv::os::ScopedTempDir b("pv-export-temp-b");
  const fs::path list = data.path / "export-temp-folders";
  pv::export_tools::set_temp_dir_parent_list(list);
  const fs::path left_in_a = folder_of_a_killed_owner(a.path);
  auto live_in_b = ExportTempDir::create_in(b.path);
  ASSERT_TRUE(live_in_b);
  ASSERT_TRUE(fs::exists(left_in_a));

  pv::export_tools::sweep_listed_temp_dir_parents();
  EXPECT_FALSE(fs::exists(left_in_a));
  EXPECT_TRUE(fs::exists(live_in_b->path()));
  std::ifstream kept(list);
  std::string line, all;
  while (std::getline(kept, line)) all += line + "\n";
  EXPECT_EQ(all, b.path.string() + "\n");  // a parent with a folder in use waits for a later start
  pv::export_tools::set_temp_dir_parent_list({});
}
