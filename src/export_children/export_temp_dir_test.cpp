#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "export_children/export_temp_dir.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using pv::export_children::ExportTempDir;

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
  EXPECT_EQ(pv::export_children::quoted_path("a\\b\"c"), "\"a\\\\b\\\"c\"");
}
