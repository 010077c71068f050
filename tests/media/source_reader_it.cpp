// The source reader's read-ahead thread with real H.264 files made by ffmpeg: a reader closed while the thread
// decodes ahead ends cleanly (nothing left running, frames already handed out stay valid), and a failure inside
// the thread reaches the caller as the read's error, on that read and every later one, never as a hang or as a
// quiet end of the stream.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "net/testing/loopback_server.h"
#include "os/fs/scoped_temp_dir.h"
#include "os/media/source_reader.h"
#include "os/process/process.h"

namespace fs = std::filesystem;
using namespace pv::os;
using namespace pv::os::media;

namespace {

constexpr uint32_t width = 640, height = 360;
constexpr int source_frames = 300;  // 10 s at 30 fps

// The threads of this process, as the kernel lists them.
size_t thread_count() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

// A joined thread leaves the kernel's list a moment after the join returns.
bool threads_back_to(size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (thread_count() != count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A 10 s test pattern with a key frame every second, in the given container.
fs::path make_source(const fs::path& dir, const std::string& name) {
  const fs::path file = dir / name;
  auto made = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=s=" + std::to_string(width) + "x" + std::to_string(height) + ":r=30:d=10", "-c:v",
                   "libx264", "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p", file.string()});
  EXPECT_TRUE(made && made->status.success()) << (made ? made->stderr_text : made.error().to_string());
  return file;
}

struct Reader {
  std::shared_ptr<DeviceManager> manager;
  std::unique_ptr<SourceReader> reader;
};

Reader open_reader(const std::string& url) {
  EXPECT_TRUE(startup(media_version, 0));
  Reader r;
  auto device = gpu::create_device(nullptr, gpu::DriverType::hardware, gpu::create_bgra_support);
  auto manager = DeviceManager::create();
  EXPECT_TRUE(device && manager);
  if (!device || !manager) return r;
  EXPECT_TRUE(manager->manager->reset_device(device->device, manager->reset_token));
  r.manager = manager->manager;
  Attributes attributes;
  attributes.device_manager = r.manager;
  auto reader = SourceReader::create_from_url(url, attributes);
  EXPECT_TRUE(reader) << reader.error().to_string();
  if (!reader) return r;
  r.reader = std::move(*reader);
  MediaType bgra;
  bgra.major_type = MajorType::video;
  bgra.subtype = Subtype::argb32;
  bgra.frame_size = FrameSize{width, height};
  EXPECT_TRUE(r.reader->set_stream_selection(StreamSelector::first_video_stream, true));
  EXPECT_TRUE(r.reader->set_current_media_type(StreamSelector::first_video_stream, bgra));
  return r;
}

// The BGRA bytes of a frame's top-left texel (testsrc2 keeps a still colour there).
std::array<uint8_t, 4> corner_of(const Sample& sample) {
  const auto& texture = *sample.buffers.at(0)->texture();
  const uint8_t* p = texture.pixels(0).data() + 4 * texture.row_pitch() + 4 * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace

// Closed at once after the first read (the thread is still decoding the frames ahead), after a few reads (its
// queue full, the thread waiting), before any read (no thread yet) and after the end (the thread gone by
// itself): the reader's end joins everything it started, and a frame the caller still holds stays readable.
TEST(SourceReaderIt, ClosedWhileReadingAheadEndsCleanly) {
  ScopedTempDir dir("pv-source-reader-it");
  const fs::path file = make_source(dir.path, "source.mp4");
  struct Case {
    const char* name;
    int reads;  // -1: to the end of the stream
  } cases[] = {{"right after the first read", 1}, {"after a few reads", 7}, {"before any read", 0}, {"at the end", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = thread_count();
    std::optional<Sample> held;
    std::array<uint8_t, 4> held_corner{};
    {
      Reader r = open_reader(file.string());
      ASSERT_TRUE(r.reader);
      const size_t opened = thread_count();
      int read = 0;
      for (; c.reads < 0 || read < c.reads; ++read) {
        auto got = r.reader->read_sample(StreamSelector::first_video_stream, 0);
        ASSERT_TRUE(got) << got.error().to_string();
        if (got->stream_flags & reader_flag_end_of_stream) break;
        ASSERT_TRUE(got->sample);
        held = std::move(got->sample);
        held_corner = corner_of(*held);
        if (read == 0 && c.reads > 0) {
          EXPECT_GT(thread_count(), opened) << "no thread reads ahead";
        }
      }
      if (c.reads < 0) {
        EXPECT_EQ(read, source_frames);
      }
    }
    // The textures outlive the reader with their pictures; no thread of the reader or its decoder is left.
    if (held) {
      EXPECT_EQ(corner_of(*held), held_corner);
    }
    held.reset();
    EXPECT_TRUE(threads_back_to(before)) << thread_count() << " threads, " << before << " before the reader";
  }
}

// The file served over loopback HTTP, whole and cut off at 60 % of its declared length: whole, it reads to its
// end; cut off, the read-ahead thread's failure comes out of read_sample as an error naming the file, after some
// frames and before the last, and every read after that gives the same error.
TEST(SourceReaderIt, AFailureInTheReadAheadThreadReachesTheCaller) {
  ScopedTempDir dir("pv-source-reader-it");
  const fs::path file = make_source(dir.path, "source.ts");
  std::ifstream in(file, std::ios::binary);
  auto body = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_GT(body->size(), 100'000u);
  auto server = pv::net::testing::LoopbackServer::start();
  ASSERT_TRUE(server) << server.error().to_string();
  pv::net::testing::Scenario whole;
  whole.body = body;
  pv::net::testing::Scenario cut = whole;
  cut.drop_after = body->size() * 6 / 10;
  (*server)->route("/whole.ts", whole);
  (*server)->route("/cut.ts", cut);

  struct Case {
    const char* path;
    bool fails;
  } cases[] = {{"/whole.ts", false}, {"/cut.ts", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string url = (*server)->url(c.path);
    Reader r = open_reader(url);
    ASSERT_TRUE(r.reader);
    int frames = 0;
    std::optional<std::string> failure;
    for (;;) {
      auto got = r.reader->read_sample(StreamSelector::first_video_stream, 0);
      if (!got) {
        failure = got.error().to_string();
        break;
      }
      if (got->stream_flags & reader_flag_end_of_stream) break;
      ASSERT_TRUE(got->sample);
      ++frames;
      ASSERT_LE(frames, source_frames);
    }
    if (!c.fails) {
      EXPECT_FALSE(failure) << *failure;
      EXPECT_EQ(frames, source_frames);
      continue;
    }
    ASSERT_TRUE(failure) << "the cut-off stream ended quietly after " << frames << " frames";
    EXPECT_NE(failure->find(url), std::string::npos) << *failure;
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, source_frames);
    for (int again = 0; again < 2; ++again) {
      auto later = r.reader->read_sample(StreamSelector::first_video_stream, 0);
      ASSERT_FALSE(later);
      EXPECT_EQ(later.error().to_string(), *failure);
    }
  }
  (*server)->stop();
}
