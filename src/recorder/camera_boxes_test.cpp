// The joined camera file without the boxes the webview handed over twice: the walk over made-up boxes, then a
// real fragmented MP4 from the ffmpeg tool with its file type box and its last moof repeated, as the webview's
// recorder leaves them, which decodes without an error and with every frame once after the remux. (The webview's
// own file, whose moof the reader then takes for samples, is checked by the camera scenarios of the program.)

#include "recorder/camera_boxes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "os/fs/fs.h"
#include "os/process/process.h"
#include "recorder/camera_remux.h"

namespace pv::recorder {
namespace {

namespace fs = std::filesystem;

std::string box(const std::string& type, const std::string& body) {
  const auto size = static_cast<uint32_t>(8 + body.size());
  std::string out = {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                     static_cast<char>(size)};
  return out + type + body;
}

class CameraBoxesTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto dir = os::make_private_temp_dir("pv-camera-boxes");
    ASSERT_TRUE(dir);
    folder_ = *dir;
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return folder_ / name;
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // What the decoder says about every frame: nothing for a whole file.
  static std::string decode_errors(const fs::path& file) {
    auto run = os::run({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(), "-f", "null", "-"});
    if (!run) return run.error().to_string();
    return run->stderr_text + (run->status.success() ? "" : run->status.to_string());
  }
  static int frames(const fs::path& file) {
    auto run = os::run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames", "-of", "csv=p=0", file.string()});
    return run && run->status.success() ? std::stoi(run->stdout_text) : -1;
  }
  fs::path folder_;
};

TEST_F(CameraBoxesTest, AnExactRepeatOfTheBoxBeforeIsLeftOut) {
  const std::string ftyp = box("ftyp", "mp42\0\0\0\0"), moov = box("moov", "header");
  const std::string moof1 = box("moof", "fragment 1"), moof2 = box("moof", "fragment 2");
  const std::string mdat1 = box("mdat", "samples 1"), mdat2 = box("mdat", "samples 2");
  struct Case {
    const char* name;
    std::string bytes;
    std::string kept;
    size_t repeats;
  };
  const Case cases[] = {
      {"as the webview leaves it", ftyp + ftyp + moov + moof1 + mdat1 + moof2 + moof2 + mdat2,
       ftyp + moov + moof1 + mdat1 + moof2 + mdat2, 2},
      {"a box three times", ftyp + moov + moof1 + moof1 + moof1 + mdat1, ftyp + moov + moof1 + mdat1, 2},
      {"nothing repeated", ftyp + moov + moof1 + mdat1 + moof2 + mdat2, ftyp + moov + moof1 + mdat1 + moof2 + mdat2, 0},
      {"the same box, not next to each other", ftyp + moof1 + mdat1 + moof1 + mdat1,
       ftyp + moof1 + mdat1 + moof1 + mdat1, 0},
      {"a last box of size 0 runs to the end", ftyp + ftyp + std::string("\0\0\0\0mdat", 8) + "samples",
       ftyp + std::string("\0\0\0\0mdat", 8) + "samples", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path joined = write("joined.mp4", c.bytes);
    auto boxes = boxes_without_repeats(joined);
    ASSERT_TRUE(boxes) << boxes.error().to_string();
    ASSERT_TRUE(boxes->has_value());
    EXPECT_EQ((*boxes)->repeats, c.repeats);
    ASSERT_TRUE(copy_ranges(joined, (*boxes)->kept, folder_ / "kept.mp4"));
    EXPECT_EQ(read(folder_ / "kept.mp4"), c.kept);
  }
}

TEST_F(CameraBoxesTest, AFileThatIsNoRunOfWholeBoxesIsLeftAsItIs) {
  const std::string ftyp = box("ftyp", "mp42\0\0\0\0");
  const std::string cases[] = {
      ftyp + std::string("\0\0\1\0mdat", 8) + "short",  // a size past the end
      ftyp + std::string("\0\0\0\4mdat", 8),            // a size below a header
      ftyp + "tail",                                    // bytes too few for a header
  };
  for (const auto& bytes : cases) {
    auto boxes = boxes_without_repeats(write("broken.mp4", bytes));
    ASSERT_TRUE(boxes);
    EXPECT_FALSE(boxes->has_value());
  }
  EXPECT_FALSE(boxes_without_repeats(folder_ / "missing.mp4"));
}

TEST_F(CameraBoxesTest, TheRemuxOfAFileWithRepeatedBoxesDecodesWithoutAnError) {
  // A fragment a second, its sample offsets counted from its moof, as the webview's muxer writes them.
  const fs::path fragmented = folder_ / "fragmented.mp4";
  auto made =
      os::run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30:duration=4",
               "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", "-movflags",
               "frag_keyframe+empty_moov+omit_tfhd_offset", fragmented.string()});
  ASSERT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());
  auto boxes = boxes_without_repeats(fragmented);
  ASSERT_TRUE(boxes && boxes->has_value());
  const std::vector<ByteRange>& kept = (*boxes)->kept;
  ASSERT_EQ((*boxes)->repeats, 0u);
  ASSERT_GE(kept.size(), 6u);
  // The file type box twice at the start and the last moof twice before its samples.
  std::vector<ByteRange> joined = {kept.front()};
  joined.insert(joined.end(), kept.begin(), kept.end() - 1);
  joined.push_back(kept[kept.size() - 2]);
  joined.push_back(kept.back());
  const fs::path camera = folder_ / "raw_camera.mp4";
  ASSERT_TRUE(copy_ranges(fragmented, joined, camera));
  ASSERT_TRUE(remux_camera_mp4("ffmpeg", camera));
  EXPECT_EQ(decode_errors(camera), "");
  EXPECT_EQ(frames(camera), 120);
  EXPECT_FALSE(fs::exists(folder_ / "raw_camera.mp4.whole.mp4"));
  EXPECT_FALSE(fs::exists(folder_ / "raw_camera.mp4.remux.mp4"));
}

}  // namespace
}  // namespace pv::recorder
