// The rules on what an export may write, over real folders: a recording root (and a second one), a project in
// each, links, and files that an export must never replace.
#include "export/command/output_path_rules.h"

#include <gtest/gtest.h>

#include "projects/test_fixture.h"

namespace pv::export_command {
namespace {

namespace fs = std::filesystem;
using records::ExportFormat;

class OutputPathRules : public projects::testing::ProjectsFixture {
protected:
  void SetUp() override {
    ProjectsFixture::SetUp();
    second_root_ = base_ / "elsewhere" / "Pennyvale Recordings";
    configure_roots({second_root_});
    write(default_root_ / "p1" / "raw.mp4", std::string("\0\0\0\x20"
                                                        "ftypisom",
                                                        12));
    write(default_root_ / "p1" / "events.db", "SQLite format 3");
    write(second_root_ / "p2" / "raw.mp4", std::string("\0\0\0\x20"
                                                       "ftypisom",
                                                       12));
    out_ = base_ / "home" / "Videos";
    write(out_ / "old.mp4", std::string("\0\0\0\x18"
                                        "ftypmp42",
                                        12));
    write(out_ / "old.gif", "GIF89a....");
    write(out_ / "notes.mp4", "my notes, not a video");
    write(out_ / ".profile", "export PATH");
    fs::create_directories(out_ / "folder.mp4");
    fs::create_symlink(out_ / "old.mp4", out_ / "link.mp4");
    fs::create_symlink(default_root_ / "p1", out_ / "into-project");
  }
  std::string outcome(const fs::path& path, ExportFormat format) {
    Status s = check_output_path(env_, path, format);
    return s ? "ok" : s.error().to_string();
  }
  fs::path second_root_, out_;
};

TEST_F(OutputPathRules, EachRuleRefusesWithItsOwnText) {
  const auto mp4 = ExportFormat::mp4;
  const auto gif = ExportFormat::gif;
  struct Case {
    fs::path path;
    ExportFormat format;
    std::string prefix;  // empty: accepted
  } cases[] = {
      {out_ / "new.mp4", mp4, ""},
      {out_ / "NEW.MP4", mp4, ""},
      {out_ / "new.gif", gif, ""},
      {out_ / "old.mp4", mp4, ""},
      {out_ / "old.gif", gif, ""},
      {out_ / "gone" / "again" / "new.mp4", mp4, ""},  // a folder that is missing is made later
      {"clip.mp4", mp4, output_not_absolute_text},
      {out_ / "new.gif", mp4, output_wrong_extension_mp4_text},
      {out_ / "new.mp4", gif, output_wrong_extension_gif_text},
      {out_ / ".profile", mp4, output_wrong_extension_mp4_text},
      {out_ / "new", mp4, output_wrong_extension_mp4_text},
      {default_root_ / "p1" / "events.db", mp4, output_wrong_extension_mp4_text},
      {default_root_ / "p1" / "raw.mp4", mp4, output_in_recordings_text},
      {default_root_ / "p1" / "new.mp4", mp4, output_in_recordings_text},
      {default_root_ / "clip.mp4", mp4, output_in_recordings_text},
      {second_root_ / "p2" / "raw.mp4", mp4, output_in_recordings_text},
      {second_root_ / "p3-not-yet" / "clip.mp4", mp4, output_in_recordings_text},
      {out_ / "into-project" / "raw.mp4", mp4, output_in_recordings_text},
      {out_ / ".." / ".." / "appdata" / "projects" / "p1" / "raw.mp4", mp4, output_in_recordings_text},
      {out_ / "notes.mp4", mp4, output_not_media_text},
      {out_ / "folder.mp4", mp4, output_not_a_file_text},
      {out_ / "link.mp4", mp4, output_not_a_file_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(outcome(c.path, c.format), c.prefix.empty() ? "ok" : c.prefix + c.path.string());
  }
  // Nothing was made or changed by a check.
  EXPECT_FALSE(fs::exists(out_ / "gone"));
  EXPECT_EQ(read(out_ / "notes.mp4"), "my notes, not a video");
}

TEST_F(OutputPathRules, AMissingFolderIsMadeAndAnUnwritableOneIsNamed) {
  ASSERT_TRUE(ensure_output_folder(out_ / "gone" / "again" / "new.mp4"));
  EXPECT_TRUE(fs::is_directory(out_ / "gone" / "again"));

  write(out_ / "plain", "a file where a folder should be");
  Status blocked = ensure_output_folder(out_ / "plain" / "new.mp4");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().to_string().starts_with(output_folder_failed_text + (out_ / "plain").string() + ": "))
      << blocked.error().to_string();
}

}  // namespace
}  // namespace pv::export_command
