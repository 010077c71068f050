#include "projects/thumbnail.h"

#include "os/process/process.h"
#include "projects/test_fixture.h"

namespace pv::projects {
namespace {
namespace fs = std::filesystem;

// Width and height from a JPEG's start-of-frame segment, {0, 0} when there is none.
std::pair<int, int> jpeg_size(const std::string& bytes) {
  size_t i = 2;
  while (i + 9 < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) != 0xFF) return {0, 0};
    auto marker = static_cast<unsigned char>(bytes[i + 1]);
    auto length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
    if (marker >= 0xC0 && marker <= 0xC3) {
      int height = (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
      int width = (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
      return {width, height};
    }
    i += 2 + static_cast<size_t>(length);
  }
  return {0, 0};
}

class ThumbnailTest : public testing::ProjectsFixture {
protected:
  fs::path make_project(const std::string& name) {
    fs::path folder = default_root_ / name;
    fs::create_directories(folder);
    return folder;
  }
  static void make_video(const fs::path& file, int width, int height) {
    auto made =
        os::run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                 "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=10", "-frames:v", "2",
                 "-pix_fmt", "yuv420p", "-c:v", "libx264", "-preset", "ultrafast", file.string()});
    ASSERT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());
  }
  static bool has_temp_folder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind(".tmp", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(ThumbnailTest, FitsTheVideoInto480By270) {
  struct Case {
    int width, height, thumb_width, thumb_height;
  };
  for (const auto& c : std::vector<Case>{{1920, 1080, 480, 270}, {1080, 1920, 152, 270}}) {
    fs::path folder = make_project("p" + std::to_string(c.width));
    make_video(folder / "raw.mp4", c.width, c.height);
    auto thumbnail = project_thumbnail(env_, folder.string());
    ASSERT_TRUE(thumbnail) << thumbnail.error().to_string();
    EXPECT_EQ(*thumbnail, (folder / "thumbnail.jpg").string());
    EXPECT_EQ(jpeg_size(read(*thumbnail)), std::make_pair(c.thumb_width, c.thumb_height));
    EXPECT_FALSE(has_temp_folder(folder));
  }
}

TEST_F(ThumbnailTest, AnExistingPictureIsAnsweredWithoutFfmpeg) {
  fs::path folder = make_project("p");
  write(folder / "thumbnail.jpg", "already made");
  auto thumbnail = render_project_thumbnail(folder, fs::path("/nonexistent/ffmpeg"));
  ASSERT_TRUE(thumbnail) << thumbnail.error().to_string();
  EXPECT_EQ(*thumbnail, (folder / "thumbnail.jpg").string());
  EXPECT_EQ(read(folder / "thumbnail.jpg"), "already made");
}

TEST_F(ThumbnailTest, FailuresLeaveNothingBehindAndALaterRequestSucceeds) {
  fs::path folder = make_project("p");
  auto missing = project_thumbnail(env_, folder.string());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().to_string().find("raw.mp4"), std::string::npos) << missing.error().to_string();
  EXPECT_FALSE(fs::exists(folder / "thumbnail.jpg"));
  EXPECT_FALSE(has_temp_folder(folder));

  // A tool that fails without a word: the exit status is the message.
  auto silent = render_project_thumbnail(folder, fs::path("/bin/false"));
  ASSERT_FALSE(silent);
  const std::string video = (fs::canonical(folder) / "raw.mp4").string();
  EXPECT_EQ(silent.error().to_string(), "Could not make a picture of " + video + ": ffmpeg exited with exit code: 1");
  EXPECT_FALSE(has_temp_folder(folder));

  // A video that is not one: the real tool's words, without its pointers, after the file's name.
  write(folder / "raw.mp4", std::string(4096, '\x5a'));
  auto garbage = project_thumbnail(env_, folder.string());
  ASSERT_FALSE(garbage);
  const std::string told = garbage.error().to_string();
  EXPECT_TRUE(told.starts_with("Could not make a picture of " + video + ": ")) << told;
  EXPECT_EQ(told.find(" @ 0x"), std::string::npos) << told;
  EXPECT_EQ(told.find('\n'), std::string::npos) << told;
  fs::remove(folder / "raw.mp4");

  auto unstartable = render_project_thumbnail(folder, fs::path("/nonexistent/ffmpeg"));
  ASSERT_FALSE(unstartable);
  EXPECT_FALSE(has_temp_folder(folder));

  make_video(folder / "raw.mp4", 320, 240);
  auto made = project_thumbnail(env_, folder.string());
  ASSERT_TRUE(made) << made.error().to_string();
  EXPECT_EQ(jpeg_size(read(*made)), std::make_pair(360, 270));
}

TEST_F(ThumbnailTest, PathsOutsideTheRootsStartNothing) {
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside);
  auto refused = project_thumbnail(env_, outside.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "Project path is outside the Pennyvale recording folders");
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace pv::projects
