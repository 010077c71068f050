#include "projects/project_files_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/recording_files.h"
#include "db/events_db.h"
#include "ffmpeg/ffmpeg_path.h"
#include "os/process/process.h"
#include "projects/test_fixture.h"

namespace pv::projects {
namespace {

namespace fs = std::filesystem;
using records::ProjectFileState;

std::string noise(size_t size, unsigned seed) {
  std::mt19937 bytes(seed);
  std::string text(size, '\0');
  for (char& b : text) b = static_cast<char>(bytes());
  return text;
}

class ProjectFiles : public testing::ProjectsFixture {
protected:
  // A finished project: a one-second raw.mp4 and an event store.
  fs::path healthy_project(const std::string& name) {
    const fs::path folder = default_root_ / name;
    fs::create_directories(folder);
    auto made = os::run({ffmpeg::ffmpeg_path().string(), "-v", "error", "-f", "lavfi", "-i",
                         "testsrc=size=160x120:rate=30", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                         (folder / recording_files::final_video).string()});
    EXPECT_TRUE(made && made->status.success());
    auto store = db::open_events_db(folder / recording_files::events_db);
    EXPECT_TRUE(store) << store.error().to_string();
    return folder;
  }
};

TEST_F(ProjectFiles, SaysWhichFileIsBrokenAndHow) {
  struct Case {
    const char* name;
    const char* file;      // damaged as below; nullptr: both files whole
    const char* contents;  // "noise", "empty" or "gone"
    ProjectFileState video, events;
  } cases[] = {
      {"whole", nullptr, "", ProjectFileState::ok, ProjectFileState::ok},
      {"video-noise", recording_files::final_video, "noise", ProjectFileState::unreadable, ProjectFileState::ok},
      {"video-gone", recording_files::final_video, "gone", ProjectFileState::missing, ProjectFileState::ok},
      {"video-empty", recording_files::final_video, "empty", ProjectFileState::unreadable, ProjectFileState::ok},
      {"events-noise", recording_files::events_db, "noise", ProjectFileState::ok, ProjectFileState::unreadable},
      {"events-gone", recording_files::events_db, "gone", ProjectFileState::ok, ProjectFileState::missing},
      {"events-empty", recording_files::events_db, "empty", ProjectFileState::ok, ProjectFileState::unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = healthy_project(c.name);
    std::string left;
    if (c.file) {
      fs::remove(folder / c.file);
      const std::string text = c.contents == std::string("noise") ? noise(64 * 1024, 11) : "";
      if (c.contents != std::string("gone")) write(folder / c.file, text);
      left = text;
    }
    const records::ProjectFilesReport report = check_project_files(folder);
    EXPECT_EQ(report.video.file, "raw.mp4");
    EXPECT_EQ(report.events.file, "events.db");
    // The path is given whether or not the file is whole: the page opens it as it is.
    EXPECT_EQ(report.video.path, (folder / "raw.mp4").string());
    EXPECT_EQ(report.events.path, (folder / "events.db").string());
    EXPECT_EQ(report.camera_video_path, std::nullopt);
    EXPECT_EQ(report.video.state, c.video);
    EXPECT_EQ(report.events.state, c.events);
    // An unreadable file says why; a whole or missing one needs no words.
    EXPECT_EQ(report.video.reason.has_value(), c.video == ProjectFileState::unreadable);
    EXPECT_EQ(report.events.reason.has_value(), c.events == ProjectFileState::unreadable);
    // The check only reads: a damaged file is left byte for byte, and nothing is made beside it.
    if (c.file && c.contents != std::string("gone")) {
      EXPECT_EQ(read(folder / c.file), left);
    } else if (c.file) {
      EXPECT_FALSE(fs::exists(folder / c.file));
    }
  }
}

TEST_F(ProjectFiles, GivesTheCameraRecordingThePageShows) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // camera files written into the folder (a trailing "/" makes a folder)
    std::optional<const char*> shown;
  } cases[] = {
      {"none", {}, std::nullopt},
      {"mp4", {"raw_camera.mp4"}, "raw_camera.mp4"},
      {"webm", {"raw_camera.webm"}, "raw_camera.webm"},
      {"both", {"raw_camera.webm", "raw_camera.mp4"}, "raw_camera.mp4"},
      {"folder-in-its-place", {"raw_camera.mp4/"}, std::nullopt},
      {"other-names-only", {"raw_camera.mkv", "camera.webm"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = healthy_project(std::string("camera-") + c.name);
    for (const std::string file : c.files) {
      if (file.ends_with('/')) {
        fs::create_directories(folder / file);
      } else {
        write(folder / file, noise(4096, 3));
      }
    }
    const records::ProjectFilesReport report = check_project_files(folder);
    EXPECT_EQ(report.camera_video_path, c.shown ? std::optional((folder / *c.shown).string()) : std::nullopt);
    EXPECT_EQ(report.video.state, ProjectFileState::ok);
    EXPECT_EQ(report.video.path, (folder / "raw.mp4").string());
  }
}

}  // namespace
}  // namespace pv::projects
