#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "os/fs/fs.h"
#include "os/media/sink_writer.h"
#include "os/media/source_reader.h"
#include "os/process/process.h"

using namespace pv::os;
using namespace pv::os::media;

namespace {

constexpr uint32_t kSize = 64, kRate = 30;

struct Colour {
  uint8_t b, g, r;
};

void paint(gpu::Texture2D& texture, Colour c) {
  auto px = texture.pixels(0);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      uint8_t* p = px.data() + y * texture.row_pitch() + x * 4;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 255;
    }
}

MediaType video_type(Subtype subtype) {
  MediaType t;
  t.major_type = MajorType::video;
  t.subtype = subtype;
  t.frame_size = FrameSize{kSize, kSize};
  t.frame_rate = Ratio{kRate, 1};
  if (subtype == Subtype::h264) {
    t.avg_bitrate = 1'000'000;
    t.nominal_range = NominalRange::full_0_255;
  }
  return t;
}

int64_t frame_time(uint64_t index) { return static_cast<int64_t>(index) * (10'000'000 / kRate); }

// Decodes the file and checks that it holds `count` frames, frame i at i / rate and in colour `shown(i)` at
// its centre.
void expect_frames(const std::string& file, const std::shared_ptr<gpu::Device>& device, size_t count,
                   const std::function<Colour(size_t)>& shown) {
  auto manager = DeviceManager::create();
  ASSERT_TRUE(manager);
  ASSERT_TRUE(manager->manager->reset_device(device, manager->reset_token));
  Attributes reading;
  reading.device_manager = manager->manager;
  auto reader = SourceReader::create_from_url(file, reading);
  ASSERT_TRUE(reader);
  ASSERT_TRUE((*reader)->set_stream_selection(StreamSelector::first_video_stream, true));
  ASSERT_TRUE((*reader)->set_current_media_type(StreamSelector::first_video_stream, video_type(Subtype::argb32)));
  size_t read_count = 0;
  for (;;) {
    auto read = (*reader)->read_sample(StreamSelector::first_video_stream, 0);
    ASSERT_TRUE(read) << read.error().to_string();
    if (read->stream_flags & reader_flag_end_of_stream) break;
    ASSERT_TRUE(read->sample);
    ASSERT_LT(read_count, count);
    EXPECT_EQ(read->timestamp, std::llround(read_count * 1e7 / kRate)) << read_count;
    const auto& frame = *read->sample->buffers.at(0)->texture();
    const uint8_t* centre = frame.pixels(0).data() + (kSize / 2) * frame.row_pitch() + (kSize / 2) * 4;
    const Colour want = shown(read_count);
    EXPECT_NEAR(centre[0], want.b, 16) << "frame " << read_count;
    EXPECT_NEAR(centre[1], want.g, 16) << "frame " << read_count;
    EXPECT_NEAR(centre[2], want.r, 16) << "frame " << read_count;
    ++read_count;
  }
  EXPECT_EQ(read_count, count);
}

// The colour at each point of every decoded frame.
std::vector<std::vector<Colour>> colours_at(const std::string& file, const std::shared_ptr<gpu::Device>& device,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& points) {
  std::vector<std::vector<Colour>> frames;
  auto manager = DeviceManager::create();
  if (!manager || !manager->manager->reset_device(device, manager->reset_token)) return frames;
  Attributes reading;
  reading.device_manager = manager->manager;
  auto reader = SourceReader::create_from_url(file, reading);
  if (!reader || !(*reader)->set_stream_selection(StreamSelector::first_video_stream, true) ||
      !(*reader)->set_current_media_type(StreamSelector::first_video_stream, video_type(Subtype::argb32)))
    return frames;
  for (;;) {
    auto read = (*reader)->read_sample(StreamSelector::first_video_stream, 0);
    if (!read || (read->stream_flags & reader_flag_end_of_stream) || !read->sample) break;
    const auto& frame = *read->sample->buffers.at(0)->texture();
    std::vector<Colour> seen;
    for (auto [x, y] : points) {
      const uint8_t* p = frame.pixels(0).data() + y * frame.row_pitch() + x * 4;
      seen.push_back(Colour{p[0], p[1], p[2]});
    }
    frames.push_back(std::move(seen));
  }
  return frames;
}

void paint_rect(gpu::Texture2D& texture, const pv::PixelRect& rect, Colour c) {
  auto px = texture.pixels(0);
  for (uint32_t y = rect.y; y < rect.bottom(); ++y)
    for (uint32_t x = rect.x; x < rect.right(); ++x) {
      uint8_t* p = px.data() + y * texture.row_pitch() + x * 4;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
      p[3] = 255;
    }
}

// A writer's file in a folder of its own (removed afterwards) and the texture its samples carry.
class SinkWriterFile : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(startup(media_version, 0));  // also quiets the libraries' own logging
    auto dir = make_private_temp_dir("pv-sink-writer-test");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    auto device = gpu::create_device(nullptr, gpu::DriverType::hardware, gpu::create_bgra_support);
    ASSERT_TRUE(device);
    device_ = device->device;
    auto texture = device_->create_texture_2d(gpu::TextureDesc{kSize, kSize});
    ASSERT_TRUE(texture);
    texture_ = *texture;
    ready_ = true;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // A writer of H.264 from the texture's size, writing; nothing when a step failed.
  static std::unique_ptr<SinkWriter> open_writer(const std::string& file, const Attributes& attributes) {
    auto writer = SinkWriter::create_from_url(file, attributes);
    if (!writer) return nullptr;
    auto stream = (*writer)->add_stream(video_type(Subtype::h264));
    if (!stream || *stream != 0 || !(*writer)->set_input_media_type(*stream, video_type(Subtype::argb32)) ||
        !(*writer)->begin_writing())
      return nullptr;
    return std::move(*writer);
  }
  std::filesystem::path dir_;
  std::shared_ptr<gpu::Device> device_;
  gpu::TexturePtr texture_;
  bool ready_ = false;
};

}  // namespace

// Samples that name the parts they changed: each picture the writer converts into catches up on everything
// it missed since it last held an image, also when several samples changed other parts in between (the
// writer's pictures take turns), so every decoded frame shows every quadrant in its latest colour.
TEST_F(SinkWriterFile, SamplesWithChangedPartsDecodeToTheWholeLatestImage) {
  ASSERT_TRUE(ready_);
  const std::string file = (dir_ / "parts.mp4").string();
  constexpr uint32_t half = kSize / 2;
  const pv::PixelRect quadrants[] = {
      {0, 0, half, half}, {half, 0, half, half}, {0, half, half, half}, {half, half, half, half}};
  constexpr uint32_t near = half / 2, far = half + half / 2;
  const std::vector<std::pair<uint32_t, uint32_t>> centres = {{near, near}, {far, near}, {near, far}, {far, far}};
  const Colour colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {40, 40, 40}, {0, 200, 200}};
  constexpr size_t kFrames = 40;
  std::vector<std::vector<Colour>> painted(kFrames, std::vector<Colour>(4));
  {
    std::unique_ptr<SinkWriter> writer = open_writer(file, Attributes{});
    ASSERT_TRUE(writer);
    const uint32_t stream = 0;
    std::vector<Colour> now(4, colours[0]);
    paint(*texture_, colours[0]);
    for (size_t i = 0; i < kFrames; ++i) {
      Sample sample;
      if (i > 0) {
        // One quadrant changes, in an order that is not the pictures' turn (i * 3 wraps through all four).
        const size_t q = (i * 3) % 4;
        now[q] = colours[(i / 2) % std::size(colours)];
        paint_rect(*texture_, quadrants[q], now[q]);
        sample.changed_parts = pv::PixelRegion::of(quadrants[q]);
      }
      painted[i] = now;
      auto buffer = create_surface_buffer(texture_, 0, false);
      ASSERT_TRUE(buffer);
      sample.buffers.push_back(*buffer);
      sample.time = frame_time(i);
      sample.duration = 10'000'000 / kRate;
      ASSERT_TRUE(writer->write_sample(stream, sample)) << i;
    }
    ASSERT_TRUE(writer->finalize());
  }
  const auto decoded = colours_at(file, device_, centres);
  ASSERT_EQ(decoded.size(), kFrames);
  for (size_t i = 0; i < kFrames; ++i)
    for (size_t q = 0; q < 4; ++q) {
      EXPECT_NEAR(decoded[i][q].b, painted[i][q].b, 16) << "frame " << i << " quadrant " << q;
      EXPECT_NEAR(decoded[i][q].g, painted[i][q].g, 16) << "frame " << i << " quadrant " << q;
      EXPECT_NEAR(decoded[i][q].r, painted[i][q].r, 16) << "frame " << i << " quadrant " << q;
    }
}

// A sample marked as the same image is encoded from the picture made of the previous sample, at its own time:
// the texture is not read again (here it was even painted over, which a real caller never does), the stream
// keeps one frame per sample at i / rate, and the next new image is converted as usual.
TEST_F(SinkWriterFile, RepeatedImagesReuseThePreviousPictureAtTheirOwnTimes) {
  ASSERT_TRUE(ready_);
  const std::string file = (dir_ / "repeat.mp4").string();

  const Colour red{0, 0, 255}, green{0, 255, 0}, blue{255, 0, 0};
  struct Step {
    Colour painted;
    bool same_image;
    Colour shown;
  } steps[] = {
      {red, true, red},   // nothing before it: converted although marked
      {blue, true, red},  // the previous picture, not the texture
      {green, false, green}, {green, true, green}, {green, true, green}, {blue, false, blue},
  };
  {
    std::unique_ptr<SinkWriter> writer = open_writer(file, Attributes{});
    ASSERT_TRUE(writer);
    const uint32_t stream = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
      paint(*texture_, steps[i].painted);
      auto buffer = create_surface_buffer(texture_, 0, false);
      ASSERT_TRUE(buffer);
      Sample sample;
      sample.buffers.push_back(*buffer);
      sample.time = frame_time(i);
      sample.duration = 10'000'000 / kRate;
      sample.same_image_as_previous = steps[i].same_image;
      ASSERT_TRUE(writer->write_sample(stream, sample)) << i;
    }
    ASSERT_TRUE(writer->finalize());
  }

  expect_frames(file, device_, std::size(steps), [&](size_t i) { return steps[i].shown; });
}

// A writer that steps down to the faster preset mid-file keeps one stream that decodes without a fault from
// the first frame to the last: every frame at its time, in its colour, the switch asked for once only.
TEST_F(SinkWriterFile, AFasterPresetMidFileKeepsOneStreamThatDecodesThroughout) {
  ASSERT_TRUE(ready_);
  const std::string file = (dir_ / "faster.mp4").string();
  constexpr size_t kFrames = 90, kSwitchAt = 37;  // the switch falls between key frames
  const Colour colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}, {40, 40, 40}};
  auto colour_of = [&](size_t i) { return colours[(i / 5) % std::size(colours)]; };
  for (bool fragmented : {true, false}) {
    SCOPED_TRACE(fragmented ? "fragmented" : "ordinary");
    {
      Attributes attributes;
      attributes.fragmented = fragmented;
      std::unique_ptr<SinkWriter> writer = open_writer(file, attributes);
      ASSERT_TRUE(writer);
      const uint32_t stream = 0;
      for (size_t i = 0; i < kFrames; ++i) {
        if (i == kSwitchAt) {
          EXPECT_TRUE(writer->use_faster_preset());
          EXPECT_FALSE(writer->use_faster_preset());
        }
        EXPECT_LE(writer->queued_frames(), 6u);
        paint(*texture_, colour_of(i));
        auto buffer = create_surface_buffer(texture_, 0, false);
        ASSERT_TRUE(buffer);
        Sample sample;
        sample.buffers.push_back(*buffer);
        sample.time = frame_time(i);
        sample.duration = 10'000'000 / kRate;
        ASSERT_TRUE(writer->write_sample(stream, sample)) << i;
      }
      ASSERT_TRUE(writer->finalize());
    }
    // The ffmpeg tool decodes it with nothing to complain about.
    auto decoded = run({"ffmpeg", "-v", "error", "-i", file, "-f", "null", "-"});
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->status.success());
    EXPECT_EQ(decoded->stderr_text, "");

    expect_frames(file, device_, kFrames, colour_of);
  }
}
