// Pixel scenes drawn by both back ends (the GL renderer on this machine's GL, and the CPU renderer), against
// values worked out from the compositing rules by hand (each within 2 of 255).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "export/compositor/frame_scene.h"
#include "export/compositor/png_io.h"
#include "os/fs/scoped_temp_dir.h"
#include "export/overlays/subtitle_font.h"

using namespace pv::export_compositor;
using nlohmann::json;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb at(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = &image.pixels[(size_t{y} * image.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// S0: a red 640x360 source on a blue 640x360 canvas, padding 0.1, no corners, shadow or overlays.
json base_scene() {
  return json{{"output", {640, 360}},
              {"source", {{"color", {255, 0, 0}}, {"width", 640}, {"height", 360}}},
              {"style", {{"padding", 0.1}, {"background_b", 1.0}}}};
}

class Scenes : public ::testing::TestWithParam<CompositorKind> {
protected:
  pv::os::ScopedTempDir dir{"pv-scenes"};

  RgbaImage render(const json& scene) {
    auto frame = render_frame_scene(scene, dir.path, GetParam());
    EXPECT_TRUE(frame) << frame.error().to_string();
    return frame ? *frame : RgbaImage{};
  }
  // A source whose left half is one colour and right half another.
  std::string halves(const char* name, uint32_t w, uint32_t h, Rgb left, Rgb right) {
    RgbaImage image{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        Rgb c = x < w / 2 ? left : right;
        uint8_t* p = &image.pixels[(size_t{y} * w + x) * 4];
        p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b),
        p[3] = 255;
      }
    std::string path = (dir.path / name).string();
    EXPECT_TRUE(write_png(path, image));
    return path;
  }
};

struct Probe {
  uint32_t x, y;
  Rgb expected;
};

void expect_probes(const RgbaImage& frame, std::initializer_list<Probe> probes, const std::string& scene) {
  for (const auto& p : probes) {
    Rgb got = at(frame, p.x, p.y);
    EXPECT_NEAR(got.r, p.expected.r, 2) << scene << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.g, p.expected.g, 2) << scene << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.b, p.expected.b, 2) << scene << " at " << p.x << "," << p.y;
  }
}

// skip_column: a column whose samples straddle a hard colour edge of the source (linear filtering blends it).
void expect_everywhere(const RgbaImage& frame, Rgb expected, const std::string& scene, int skip_column = -1) {
  int wrong = 0;
  for (uint32_t y = 0; y < frame.height; ++y)
    for (uint32_t x = 0; x < frame.width; ++x) {
      if (static_cast<int>(x) == skip_column) continue;
      Rgb got = at(frame, x, y);
      if (std::abs(got.r - expected.r) > 2 || std::abs(got.g - expected.g) > 2 || std::abs(got.b - expected.b) > 2)
        ++wrong;
    }
  EXPECT_EQ(wrong, 0) << scene;
}

}  // namespace

TEST_P(Scenes, PaddedVideoCoversExactlyItsRectangleTopRowFirst) {
  RgbaImage frame = render(base_scene());
  ASSERT_EQ(frame.width, 640u);
  for (uint32_t y = 0; y < 360; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      bool inside = x >= 64 && x <= 575 && y >= 36 && y <= 323;
      Rgb got = at(frame, x, y);
      Rgb want = inside ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
      ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << x << "," << y;
    }
}

TEST_P(Scenes, ShadowCornersGradientAndAnimation) {
  struct Case {
    const char* name;
    json style;
    json extra;
    std::initializer_list<Probe> probes;
  };
  const Case cases[] = {
      {"shadow",
       {{"shadow", 1.0}},
       {},
       {{611, 180, {0, 0, 126}}, {590, 180, {0, 0, 27}}, {639, 180, {0, 0, 246}}, {320, 10, {0, 0, 177}}}},
      {"radius 40 px",
       {{"corner_radius", 40.0}},
       {},
       {{64, 36, {0, 0, 255}}, {70, 40, {0, 0, 255}}, {90, 50, {255, 0, 0}}, {100, 60, {255, 0, 0}}}},
      {"gradient at 0 degrees",
       {{"background_mode", 1.0},
        {"gradient_to_r", 1.0},
        {"gradient_to_g", 1.0},
        {"gradient_to_b", 1.0},
        {"gradient_angle", 0.0},
        {"padding", 0.35}},
       {},
       {{0, 5, {0, 0, 0}}, {320, 5, {128, 128, 128}}, {639, 5, {255, 255, 255}}}},
      {"gradient turned by 90 degrees after 2 s",
       {{"background_mode", 1.0},
        {"gradient_to_r", 1.0},
        {"gradient_to_g", 1.0},
        {"gradient_to_b", 1.0},
        {"gradient_angle", 0.0},
        {"padding", 0.35},
        {"gradient_animated", 1.0},
        {"gradient_speed", 1.0}},
       {{"frame_index", 120}},
       {{5, 5, {4, 4, 4}}, {5, 354, {251, 251, 251}}}},
  };
  for (const auto& c : cases) {
    json scene = base_scene();
    for (const auto& [k, v] : c.style.items()) scene["style"][k] = v;
    for (const auto& [k, v] : c.extra.items()) scene[k] = v;
    expect_probes(render(scene), c.probes, c.name);
  }
}

TEST_P(Scenes, ZoomAndCropPickTheRightHalf) {
  std::string source = halves("halves.png", 640, 360, {255, 0, 0}, {0, 255, 0});
  struct Case {
    const char* name;
    json change;
    Rgb everywhere;
    int seam_column;  // where the frame's edge meets the source's middle, a quarter texel past the split
  } cases[] = {
      {"zoom 2 on the left", {{"zoom", {{"scale", 2}, {"offset_x", 0.25}, {"offset_y", 0.5}}}}, {255, 0, 0}, 639},
      {"zoom 2 on the right", {{"zoom", {{"scale", 2}, {"offset_x", 0.75}, {"offset_y", 0.5}}}}, {0, 255, 0}, 0},
      {"crop to the right half", {{"style", {{"crop_x", 0.5}, {"crop_width", 0.5}}}}, {0, 255, 0}, 0},
  };
  for (const auto& c : cases) {
    json scene = base_scene();
    scene["source"] = source;
    scene["style"]["padding"] = 0;
    for (const auto& [k, v] : c.change.items()) {
      if (k == "style")
        for (const auto& [sk, sv] : v.items()) scene["style"][sk] = sv;
      else
        scene[k] = v;
    }
    RgbaImage frame = render(scene);
    expect_everywhere(frame, c.everywhere, c.name, c.seam_column);
    // The seam samples 3/4 of the near half's last texel and 1/4 of the far half's first.
    Rgb seam = at(frame, static_cast<uint32_t>(c.seam_column), 180);
    EXPECT_NEAR(std::max(seam.r, seam.g), 191, 2) << c.name;
  }
}

TEST_P(Scenes, BlurredAndImageBackgrounds) {
  json blurred = base_scene();
  blurred["source"]["color"] = {200, 100, 50};
  blurred["style"] = {{"background_mode", 2.0}, {"blur_amount", 1.0}, {"dim_amount", 0.5}, {"padding", 0.3}};
  expect_probes(render(blurred), {{5, 5, {100, 50, 25}}, {320, 30, {100, 50, 25}}, {635, 355, {100, 50, 25}}},
                "blurred recording");

  RgbaImage white{100, 100, std::vector<uint8_t>(100 * 100 * 4, 255)};
  ASSERT_TRUE(write_png((dir.path / "white.png").string(), white));
  json image = base_scene();
  image["background_image"] = "white.png";
  image["style"] = {
      {"background_mode", 3.0}, {"image_fit", 1.0}, {"background_r", 1.0}, {"dim_amount", 0.5}, {"padding", 0.35}};
  expect_probes(render(image), {{100, 20, {255, 0, 0}}, {180, 20, {128, 128, 128}}}, "contain");
  image["style"]["image_fit"] = 0.0;
  RgbaImage cover = render(image);
  expect_probes(cover, {{0, 0, {128, 128, 128}}, {100, 20, {128, 128, 128}}, {639, 359, {128, 128, 128}}}, "cover");
}

TEST_P(Scenes, ClickRingCursorAndCamera) {
  json click = base_scene();
  click["output"] = {1920, 1080};
  click["source"]["width"] = 1920;
  click["source"]["height"] = 1080;
  click["style"]["padding"] = 0;
  click["click"] = {{"x", 0.5}, {"y", 0.5}, {"progress", 1.0 / 3.0}, {"kind", "left"}};
  expect_probes(render(click), {{981, 540, {255, 139, 139}}, {960, 540, {255, 0, 0}}}, "left click");
  click["click"]["kind"] = "right";
  expect_probes(render(click), {{981, 540, {207, 76, 137}}}, "right click");
  click["click"]["progress"] = 1.0;
  expect_everywhere(render(click), {255, 0, 0}, "finished click");

  json cursor = base_scene();
  cursor["source"]["color"] = {128, 128, 128};
  cursor["style"]["padding"] = 0;
  cursor["cursor"] = {{"x", 0.5}, {"y", 0.5}, {"scale", 4}, {"shape", 0}, {"render", true}};
  RgbaImage arrow = render(cursor);
  EXPECT_LE(at(arrow, 328, 194).r, 20);
  expect_probes(arrow, {{312, 194, {128, 128, 128}}}, "arrow");

  RgbaImage green{64, 48, std::vector<uint8_t>(64 * 48 * 4, 0)};
  for (size_t i = 0; i < green.pixels.size(); i += 4) green.pixels[i + 1] = 255, green.pixels[i + 3] = 255;
  ASSERT_TRUE(write_png((dir.path / "green.png").string(), green));
  json camera = base_scene();
  camera["style"] = {{"padding", 0},    {"camera_enabled", true}, {"camera_x", 0.75},
                     {"camera_y", 0.6}, {"camera_scale", 0.2},    {"camera_radius", 0.5}};
  camera["camera"] = "green.png";
  expect_probes(render(camera), {{544, 280, {0, 255, 0}}, {483, 219, {255, 0, 0}}}, "camera bubble");
  camera["camera"] = halves("red-blue.png", 64, 48, {255, 0, 0}, {0, 0, 255});
  expect_probes(render(camera), {{500, 280, {0, 0, 255}}, {590, 280, {255, 0, 0}}}, "mirrored camera");
}

namespace {
struct Box {
  uint32_t min_x = UINT32_MAX, max_x = 0, min_y = UINT32_MAX, max_y = 0;
  bool empty() const { return min_x > max_x; }
  double width() const { return max_x - min_x + 1.0; }
  double height() const { return max_y - min_y + 1.0; }
};
// Where two frames of the same size differ.
Box changed_box(const RgbaImage& a, const RgbaImage& b) {
  Box box;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) {
      Rgb p = at(a, x, y), q = at(b, x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b)
        box.min_x = std::min(box.min_x, x), box.max_x = std::max(box.max_x, x), box.min_y = std::min(box.min_y, y),
        box.max_y = std::max(box.max_y, y);
    }
  return box;
}
}  // namespace

TEST_P(Scenes, ShortcutLabelStaysInItsBoxWhateverTheVideosShape) {
  struct Case {
    uint32_t video_w, video_h;
    uint32_t box_left, box_right;  // the label's box on the canvas
  } cases[] = {{1920, 1080, 744, 1175}, {1080, 1080, 744, 1175}};
  double label_width_per_video_height[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const Case& c = cases[i];
    json plain = base_scene();
    plain["output"] = {1920, 1080};
    plain["source"] = {{"color", {255, 0, 0}}, {"width", c.video_w}, {"height", c.video_h}};
    plain["style"]["padding"] = 0;
    json labelled = plain;
    labelled["shortcut"] = {{"label", "CTRL + C"}, {"opacity", 1}};
    Box box = changed_box(render(plain), render(labelled));
    ASSERT_FALSE(box.empty()) << "the label changed nothing";
    EXPECT_GE(box.min_x, c.box_left) << c.video_w;
    EXPECT_LE(box.max_x, c.box_right) << c.video_w;
    EXPECT_GE(box.min_y, 910u) << c.video_w;
    EXPECT_LE(box.max_y, 990u) << c.video_w;
    EXPECT_NEAR((box.min_x + box.max_x) / 2.0, 960, 1.5) << c.video_w;
    label_width_per_video_height[i] = box.width() / 1080;
  }
  // The label keeps its shape: as wide for a square recording as for a 16:9 one of the same height.
  EXPECT_NEAR(label_width_per_video_height[1], label_width_per_video_height[0], 2.0 / 1080);
}

TEST_P(Scenes, GradientMatchesTheParityFixture) {
  std::ifstream in(std::string(PV_SOURCE_DIR) + "/tests/fixtures/parity/gradient.json");
  ASSERT_TRUE(in);
  json fixture = json::parse(in);
  uint32_t width = fixture["canvas"][0], height = fixture["canvas"][1];
  json scene = base_scene();
  scene["output"] = {width, height};
  scene["source"]["width"] = width;
  scene["source"]["height"] = height;
  int checked = 0;
  std::string last_key;
  RgbaImage frame;
  for (const auto& c : fixture["cases"]) {
    uint32_t x = static_cast<uint32_t>(c["uv"][0].get<double>() * width);
    uint32_t y = static_cast<uint32_t>(c["uv"][1].get<double>() * height);
    // The video rectangle of padding 0.35 hides the canvas's middle.
    if (x >= 0.35 * width && x < 0.65 * width && y >= 0.35 * height && y < 0.65 * height) continue;
    std::string key = c["angle"].dump() + c["time"].dump() + c["speed"].dump() + c["animated"].dump();
    if (key != last_key) {
      scene["style"] = {{"background_mode", 1.0},
                        {"gradient_to_r", 1.0},
                        {"gradient_to_g", 1.0},
                        {"gradient_to_b", 1.0},
                        {"padding", 0.35},
                        {"gradient_angle", c["angle"]},
                        {"gradient_speed", c["speed"]},
                        {"gradient_animated", c["animated"]}};
      scene["frame_index"] = static_cast<int>(std::lround(c["time"].get<double>() * 60));
      frame = render(scene);
      last_key = key;
    }
    EXPECT_NEAR(at(frame, x, y).r, c["mix"].get<double>() * 255, 1.5) << c.dump();
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

TEST_P(Scenes, OnlyTheBlurModeBlurs) {
  // A red/green source; the gradient (modes up to 1.5) is black, the blurred recording is not.
  std::string source = halves("blur-halves.png", 640, 360, {255, 0, 0}, {0, 255, 0});
  struct Case {
    float mode;
    bool blurred;
  } cases[] = {{1.5f, false}, {1.0f, false}, {2.0f, true}, {2.5f, true}};
  for (const auto& c : cases) {
    json scene = base_scene();
    scene["source"] = source;
    scene["style"] = {{"padding", 0.3}, {"background_mode", c.mode}, {"blur_amount", 1.0}};
    RgbaImage frame = render(scene);
    Rgb left = at(frame, 5, 180), middle = at(frame, 320, 10);
    if (c.blurred) {
      EXPECT_NEAR(left.r, 255, 2) << c.mode;                  // far from the split: unblurred red
      EXPECT_TRUE(middle.r > 60 && middle.g > 60) << c.mode;  // at the split: red and green mixed
    } else {
      EXPECT_EQ(left.r + left.g + left.b, 0) << c.mode;
      EXPECT_EQ(middle.r + middle.g + middle.b, 0) << c.mode;
    }
  }
}

TEST_P(Scenes, SubtitleLiesOverVideoAndBackground) {
  if (!pv::export_overlays::load_subtitle_font(false)) GTEST_SKIP() << "no subtitle font on this machine";
  json plain = base_scene();
  plain["style"]["padding"] = 0.2;
  json subtitled = plain;
  subtitled["subtitle"] = {{"text", "Hello there, subtitles"}, {"style", {{"enabled", true}, {"max_width", 0.95}}}};
  Box box = changed_box(render(plain), render(subtitled));
  ASSERT_FALSE(box.empty()) << "the subtitle changed nothing";
  EXPECT_GT(box.min_y, 180u);  // low in the frame
  EXPECT_GT(box.width(), 100);
  // It reaches past the video's bottom edge (y 288) into the padding: it lies over the background too.
  EXPECT_GT(box.max_y, 288u);
}

static std::string backend_name(const ::testing::TestParamInfo<CompositorKind>& kind) {
  return kind.param == CompositorKind::cpu ? "cpu" : "gpu";
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, Scenes, ::testing::Values(CompositorKind::gpu, CompositorKind::cpu),
                         backend_name);
