#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/delivery/export_file_check.h"
#include "os/fs/scoped_temp_dir.h"

namespace fs = std::filesystem;
using pv::export_delivery::check_export_file;

TEST(ExportFileCheck, OnlyExistingMp4AndGifFiles) {
  pv::os::ScopedTempDir dir("pv-export-check");
  const fs::path root = fs::canonical(dir.path);
  for (const char* name : {"clip.mp4", "clip.gif", "clip.MP4", "clip.Gif", "clip.mov", "mp4", ".mp4", "a b'c.mp4"}) {
    std::ofstream(root / name) << "x";
  }
  fs::create_directory(root / "x.mp4");
  fs::create_directory(root / "sub");
  fs::create_symlink(root / "clip.mp4", root / "link.mp4");
  fs::create_symlink(root / "clip.mov", root / "disguised.mp4");
  struct Case {
    std::string in;
    std::string result;  // the canonical path, or the error text
    bool ok;
  } cases[] = {
      {(root / "clip.mp4").string(), (root / "clip.mp4").string(), true},
      {(root / "clip.gif").string(), (root / "clip.gif").string(), true},
      {(root / "a b'c.mp4").string(), (root / "a b'c.mp4").string(), true},
      {(root / "sub/../clip.mp4").string(), (root / "clip.mp4").string(), true},
      {(root / "./sub/.//../clip.gif").string(), (root / "clip.gif").string(), true},
      {(root / "link.mp4").string(), (root / "clip.mp4").string(), true},
      {(root / "clip.MP4").string(), "Choose an exported MP4 or GIF file", false},
      {(root / "clip.Gif").string(), "Choose an exported MP4 or GIF file", false},
      {(root / "clip.mov").string(), "Choose an exported MP4 or GIF file", false},
      {(root / "disguised.mp4").string(), "Choose an exported MP4 or GIF file", false},
      {(root / "mp4").string(), "Choose an exported MP4 or GIF file", false},
      {(root / ".mp4").string(), "Choose an exported MP4 or GIF file", false},
      {(root / "x.mp4").string(), "Choose an exported MP4 or GIF file", false},
      {(root / "missing.mp4").string(), "No such file or directory", false},
      {"", "No such file or directory", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto checked = check_export_file(c.in);
    ASSERT_EQ(checked.has_value(), c.ok);
    EXPECT_EQ(c.ok ? checked->string() : checked.error().to_string(), c.result);
  }
}
