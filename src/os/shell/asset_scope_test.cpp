#include "os/shell/asset_scope.h"

#include <gtest/gtest.h>

#include <fstream>

#include "os/fs/fs.h"

namespace pv::shell {
namespace {

namespace fs = std::filesystem;

struct ScopeFixture : ::testing::Test {
  fs::path root;
  void SetUp() override {
    root = *os::make_private_temp_dir("scope-test");
    fs::create_directories(root / "projects/p1/sub");
    fs::create_directories(root / "secret");
    fs::create_directories(root / "flat/inner");
    for (auto* f :
         {"projects/p1/raw.mp4", "projects/p1/sub/a.png", "secret/key.txt", "flat/top.png", "flat/inner/deep.png"}) {
      std::ofstream(root / f) << "x";
    }
    fs::create_symlink(root / "secret/key.txt", root / "projects/p1/leak.txt");
    fs::create_symlink(root / "secret", root / "projects/p1/leakdir");
    fs::create_symlink(root / "projects/p1/raw.mp4", root / "projects/p1/alias.mp4");
  }
  void TearDown() override { fs::remove_all(root); }
};

TEST_F(ScopeFixture, AllowsOnlyFilesWhoseFinalPathIsInside) {
  AssetScope scope;
  scope.allow_pattern((root / "projects").string() + "/**");
  scope.allow_pattern((root / "flat").string() + "/*");
  struct Case {
    std::string path;
    bool allowed;
  } cases[] = {
      {"projects/p1/raw.mp4", true},
      {"projects/p1/sub/a.png", true},
      {"projects/p1/alias.mp4", true},         // a link that stays inside
      {"projects/p1/leak.txt", false},         // a link to a file outside
      {"projects/p1/leakdir/key.txt", false},  // through a linked folder outside
      {"projects/p1/../../secret/key.txt", false},
      {"projects/p1/./raw.mp4", false},
      {"secret/key.txt", false},
      {"flat/top.png", true},
      {"flat/inner/deep.png", false},  // "/*" is only the folder's own files
      {"projects/p1/missing.mp4", false},
      {"projects/p1", false},  // folders are not served
  };
  for (const auto& c : cases) {
    auto result = scope.resolve((root / c.path).string());
    EXPECT_EQ(result.has_value(), c.allowed) << c.path;
  }
  EXPECT_FALSE(scope.resolve("projects/p1/raw.mp4"));  // relative
  auto missing = scope.resolve((root / "projects/p1/missing.mp4").string());
  EXPECT_TRUE(missing.error().message().starts_with("not found"));
  auto dotdot = scope.resolve((root / "projects/../secret/key.txt").string());
  EXPECT_TRUE(dotdot.error().message().starts_with("forbidden path"));
}

TEST_F(ScopeFixture, WideningAtRunTimeTakesEffect) {
  AssetScope scope;
  auto file = (root / "secret/key.txt").string();
  EXPECT_FALSE(scope.resolve(file));
  scope.allow_directory(root / "secret", true);
  EXPECT_TRUE(scope.resolve(file));
}

TEST(PercentCoding, RoundTripsAndRefusesMalformedEscapes) {
  std::string path = "/home/u/My Videos/100%/a#b?.mp4";
  auto encoded = percent_encode_path(path);
  EXPECT_EQ(encoded.find(' '), std::string::npos);
  EXPECT_EQ(*percent_decode(encoded), path);
  EXPECT_FALSE(percent_decode("/a%2"));
  EXPECT_FALSE(percent_decode("/a%zz"));
  EXPECT_FALSE(percent_decode("/a%00b"));
  EXPECT_EQ(*percent_decode("/a%2e%2E/b"), "/a../b");
}

}  // namespace
}  // namespace pv::shell
