#include "export/overlays/subtitle_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "os/fs/fs.h"
#include "export/overlays/test_log_capture.h"

namespace pv::export_overlays {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;

bool is_noto_cjk(const std::string& path, std::string_view style) {
  const std::string name = fs::path(path).filename().string();
  return name.find("CJK") != std::string::npos && name.find(style) != std::string::npos;
}

// A fontconfig configuration of its own, with only the fonts of `font_dir`; restores the environment after.
class PrivateFontconfig {
public:
  explicit PrivateFontconfig(const std::string& font_dir) {
    auto dir = os::make_private_temp_dir("pv-fontconfig");
    root_ = *dir;
    const fs::path conf = root_ / "fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << font_dir << "</dir>\n  <cachedir>"
                        << (root_ / "cache").string() << "</cachedir>\n</fontconfig>\n";
    if (const char* old = std::getenv("FONTCONFIG_FILE")) previous_ = old;
    setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  ~PrivateFontconfig() {
    if (previous_) {
      setenv("FONTCONFIG_FILE", previous_->c_str(), 1);
    } else {
      unsetenv("FONTCONFIG_FILE");
    }
    fs::remove_all(root_);
  }

private:
  fs::path root_;
  std::optional<std::string> previous_;
};

TEST(SubtitleFont, SansCandidatesStartWithABoldCjkSans) {
  const std::vector<FontCandidate> candidates = subtitle_font_candidates(false);
  ASSERT_FALSE(candidates.empty());
  EXPECT_TRUE(is_noto_cjk(candidates.front().path, "Sans")) << candidates.front().path;
  EXPECT_NE(candidates.front().path.find("Bold"), std::string::npos) << candidates.front().path;
  // The Simplified Chinese face of the collection.
  EXPECT_EQ(candidates.front().reported_index, 2u);
  const bool has_regular = std::any_of(candidates.begin(), candidates.end(), [](const FontCandidate& c) {
    return is_noto_cjk(c.path, "Sans") && c.path.find("Regular") != std::string::npos;
  });
  EXPECT_TRUE(has_regular);
}

TEST(SubtitleFont, SerifCandidatesStartWithACjkSerif) {
  const std::vector<FontCandidate> candidates = subtitle_font_candidates(true);
  ASSERT_FALSE(candidates.empty());
  EXPECT_TRUE(is_noto_cjk(candidates.front().path, "Serif")) << candidates.front().path;
}

TEST(SubtitleFont, LoadsTheReportedFaceAndLogsIt) {
  LogCapture& log = LogCapture::instance();
  const size_t before = log.size();
  auto font = load_subtitle_font(false);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->collection_index(), 2u);
  EXPECT_EQ(font->face_family(), "Noto Sans CJK SC");
  EXPECT_TRUE(font->covers_chinese_and_latin());
  EXPECT_TRUE(
      log.wait_for("Loaded subtitle font font=\"" + font->path() + "\" collection_index=2 family=\"sans\"", before))
      << log.text();
  auto serif = load_subtitle_font(true);
  ASSERT_NE(serif, nullptr);
  EXPECT_EQ(serif->face_family(), "Noto Serif CJK SC");
  EXPECT_TRUE(log.wait_for("collection_index=2 family=\"serif\"", before)) << log.text();
}

TEST(SubtitleFont, TriesIndexesInOrderAndSkipsFilesWithoutChinese) {
  const std::vector<FontCandidate> all = subtitle_font_candidates(false);
  ASSERT_FALSE(all.empty());
  const std::string noto = all.front().path;
  struct Case {
    const char* name;
    std::vector<FontCandidate> candidates;
    std::optional<uint32_t> index;
    std::string path;
  };
  const std::string latin_only = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const Case cases[] = {
      // Without a reported index the first face that has both characters wins (the collection's first).
      {"no reported index", {{noto, std::nullopt}}, 0u, noto},
      {"reported index", {{noto, 3u}}, 3u, noto},
      {"reported index past the collection", {{noto, 40u}}, 0u, noto},
      {"unreadable and Latin-only files first",
       {{"/nonexistent/font.ttc", 0u}, {latin_only, 0u}, {noto, 2u}},
       2u,
       noto},
      {"nothing usable", {{latin_only, std::nullopt}, {"/nonexistent/font.ttc", std::nullopt}}, std::nullopt, ""},
      {"no candidates", {}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto font = open_subtitle_font(c.candidates, false);
    if (!c.index) {
      EXPECT_EQ(font, nullptr);
      continue;
    }
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->collection_index(), *c.index);
    EXPECT_EQ(font->path(), c.path);
  }
}

TEST(SubtitleFont, NoChineseFontGivesTheWarningAndNoFont) {
  LogCapture& log = LogCapture::instance();
  const size_t before = log.size();
  PrivateFontconfig config("/usr/share/fonts/truetype/dejavu");
  EXPECT_TRUE(subtitle_font_candidates(false).empty());
  EXPECT_EQ(load_subtitle_font(false), nullptr);
  EXPECT_TRUE(log.wait_for(std::string(subtitle_log_target) + ": " + std::string(no_subtitle_font_warning), before))
      << log.text();
}

}  // namespace
}  // namespace pv::export_overlays
