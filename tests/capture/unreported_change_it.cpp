// A screen that changes without the X server knowing: Xvfb keeps its framebuffer in a file (-fbdir), and the
// test paints into that file directly, so no drawing request and no damage notification ever happens, as
// when a compositor or a GL client reaches the screen past damage tracking. The primary back end must still
// record the changes: its layer grabs and compares after a silence.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <set>

#include "capture/capture_harness.h"
#include "capture/capture_targets.h"
#include "capture/private_display.h"
#include "media/log_capture.h"
#include "os/fs/fs.h"

namespace pv::testing {
namespace {

using namespace std::chrono_literals;

// The framebuffer's folder, made before the server starts.
std::string framebuffer_dir() {
  static const std::string dir = "/tmp/pennyvale-fbdir-" + std::to_string(::getpid());
  return dir;
}

class FramebufferDisplay : public PrivateDisplay {
public:
  FramebufferDisplay() : PrivateDisplay({"-fbdir", framebuffer_dir()}) {}
  void SetUp() override {
    ::mkdir(framebuffer_dir().c_str(), 0700);
    PrivateDisplay::SetUp();
  }
  void TearDown() override {
    PrivateDisplay::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(framebuffer_dir(), ec);
  }
};

auto* const display_env = ::testing::AddGlobalTestEnvironment(new FramebufferDisplay());

// Xvfb's screen file: an XWD image, whose header (big-endian 32-bit fields) gives where the pixels start.
struct Framebuffer {
  int fd = -1;
  off_t pixels = 0;
  uint32_t bytes_per_line = 0;

  static std::optional<Framebuffer> open() {
    Framebuffer fb;
    fb.fd = ::open((framebuffer_dir() + "/Xvfb_screen0").c_str(), O_RDWR | O_CLOEXEC);
    if (fb.fd < 0) return std::nullopt;
    uint8_t header[100];
    if (::pread(fb.fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return std::nullopt;
    auto field = [&](int i) {
      return uint32_t{header[4 * i]} << 24 | uint32_t{header[4 * i + 1]} << 16 | uint32_t{header[4 * i + 2]} << 8 |
             uint32_t{header[4 * i + 3]};
    };
    if (field(11) != 32) return std::nullopt;  // bits per pixel
    fb.bytes_per_line = field(12);
    fb.pixels = static_cast<off_t>(field(0)) + static_cast<off_t>(field(19)) * 12;  // header, then the colours
    return fb;
  }
  ~Framebuffer() {
    if (fd >= 0) ::close(fd);
  }
  Framebuffer() = default;
  Framebuffer(Framebuffer&& other) noexcept
      : fd(std::exchange(other.fd, -1)), pixels(other.pixels), bytes_per_line(other.bytes_per_line) {}

  // Fills a rectangle with 0xRRGGBB, behind the server's back.
  bool fill(int x, int y, int w, int h, unsigned long rgb) {
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int i = 0; i < w; ++i) {
      row[size_t(i) * 4] = static_cast<uint8_t>(rgb & 0xff);
      row[size_t(i) * 4 + 1] = static_cast<uint8_t>(rgb >> 8 & 0xff);
      row[size_t(i) * 4 + 2] = static_cast<uint8_t>(rgb >> 16 & 0xff);
    }
    for (int r = 0; r < h; ++r) {
      const off_t at = pixels + static_cast<off_t>(y + r) * bytes_per_line + static_cast<off_t>(x) * 4;
      if (::pwrite(fd, row.data(), row.size(), at) != static_cast<ssize_t>(row.size())) return false;
    }
    return true;
  }
};

TEST(UnreportedChanges, AScreenThatChangesWithoutDamageStillRecordsItsChanges) {
  setenv(capture::capture_backend_env, "primary", 1);
  auto dir = os::make_private_temp_dir("pennyvale-unreported");
  ASSERT_TRUE(dir);
  auto framebuffer = Framebuffer::open();
  ASSERT_TRUE(framebuffer) << "no readable framebuffer file in " << framebuffer_dir();
  ASSERT_TRUE(framebuffer->fill(800, 400, 200, 200, kPalette[0]));

  LogCapture log;
  std::optional<capture::CaptureOutcome> outcome;
  uint64_t frames = 0;
  {
    Recording recording(capture_config(*dir, desktop::AreaTarget{700, 300, 400, 400, 1}, 400, 400));
    ASSERT_TRUE(recording.wait_first_frame(10s));
    // A new colour every 300 ms for 4 s, none of it reported to anyone.
    for (int step = 1; step <= 13; ++step) {
      std::this_thread::sleep_for(300ms);
      ASSERT_TRUE(framebuffer->fill(800, 400, 200, 200, kPalette[step % kPaletteSize]));
    }
    std::this_thread::sleep_for(1500ms);  // the last colour stays: it must reach the video too
    auto stopped = recording.stop();
    ASSERT_TRUE(stopped) << stopped.error().to_string();
    outcome = std::move(*stopped);
    frames = recording.frames();
  }
  std::set<int> colours;
  ASSERT_GT(frames, 60u);
  for (double t = 0.2; t < 4.5; t += 0.3) {
    auto frame = frame_at(outcome->final_path, t);
    if (frame.empty()) break;
    colours.insert(palette_index(frame, 400, 200, 200));
  }
  EXPECT_GE(colours.size(), 4u) << "the video must follow the unreported changes";
  auto last = frame_at(outcome->final_path, static_cast<double>(frames - 10) / 30);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(palette_index(last, 400, 200, 200), static_cast<int>(13 % kPaletteSize)) << "the last colour";
  bool noticed = false;
  for (const std::string& line : log.lines()) noticed = noticed || line.find("did not report") != std::string::npos;
  EXPECT_TRUE(noticed) << "the stop's log names the unreported changes";
  unsetenv(capture::capture_backend_env);
  std::error_code ec;
  std::filesystem::remove_all(*dir, ec);
}

}  // namespace
}  // namespace pv::testing
