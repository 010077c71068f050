#include <gtest/gtest.h>

#include "os/gpu/gl_device.h"

using namespace pv::os::gpu;

namespace {

constexpr const char* strip_vertex = R"(#version 310 es
out highp vec2 uv;
void main() {
  vec2 corner = vec2(gl_VertexID == 1 || gl_VertexID == 3 ? 1.0 : -1.0, gl_VertexID < 2 ? 1.0 : -1.0);
  uv = vec2(corner.x * 0.5 + 0.5, 0.5 - corner.y * 0.5);
  gl_Position = vec4(corner.x, -corner.y, 0.0, 1.0);
})";

// Copies the sampled texture, plus the uniform's first float in green where the texture is blank.
constexpr const char* copy_fragment = R"(#version 310 es
precision highp float;
layout(std140, binding = 0) uniform U { float green; } u;
layout(binding = 0) uniform sampler2D t;
in highp vec2 uv;
layout(location = 0) out vec4 colour;
void main() {
  vec4 c = texture(t, uv);
  colour = c.a == 0.0 ? vec4(0.0, u.green, 0.0, 1.0) : c;
})";

constexpr const char* invert_compute = R"(#version 310 es
layout(local_size_x = 8, local_size_y = 8) in;
layout(std140, binding = 0) uniform U { float unused; } u;
layout(binding = 0) uniform highp sampler2D src;
layout(rgba8, binding = 1) writeonly uniform highp image2D dst;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= 4 || p.y >= 2) return;
  vec4 c = texelFetch(src, p, 0);
  imageStore(dst, p, vec4(1.0 - c.rgb, 1.0));
})";

uint32_t pixel(const Texture2D& t, uint32_t x, uint32_t y) {
  auto p = t.pixels(0).data() + y * t.row_pitch() + x * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];  // B G R A
}

}  // namespace

TEST(OsGl, DrawsSampledTexturesTopRowFirstAndReadsBackBgra) {
  auto device = GlDevice::open();
  ASSERT_TRUE(device) << device.error().to_string();
  EXPECT_FALSE((*device)->adapter().renderer.empty());
  EXPECT_NE((*device)->adapter().version.find("OpenGL ES"), std::string::npos);

  // A 4x2 BGRA source: top row blue (B=255), bottom row red (R=255), one transparent texel.
  std::vector<uint8_t> source(4 * 2 * 4);
  for (int x = 0; x < 4; ++x) {
    uint8_t* top = &source[x * 4];
    uint8_t* bottom = &source[(4 + x) * 4];
    top[0] = 255, top[3] = 255;
    bottom[2] = 255, bottom[3] = 255;
  }
  source[3] = 0;  // texel (0, 0) transparent
  auto texture = (*device)->create_texture(4, 2, PixelOrder::bgra);
  ASSERT_TRUE(texture);
  ASSERT_TRUE((*device)->upload(**texture, source, 16));
  auto target = (*device)->create_texture(4, 2, PixelOrder::rgba, {.render_target = true});
  ASSERT_TRUE(target);
  auto program = (*device)->create_render_program(strip_vertex, copy_fragment);
  ASSERT_TRUE(program) << program.error().to_string();
  auto uniforms = (*device)->create_uniform_buffer(16);
  ASSERT_TRUE(uniforms);
  float green[4] = {1.0f, 0, 0, 0};
  (*device)->write_buffer(**uniforms, {reinterpret_cast<const uint8_t*>(green), sizeof green});
  SampledTexture bound[] = {{0, texture->get()}};
  (*device)->draw_strip(**program, **target, **uniforms, bound);

  Texture2D frame(nullptr, {4, 2});
  ASSERT_TRUE((*device)->read_back(**target, frame));
  EXPECT_EQ(pixel(frame, 0, 0), 0x00FF00FFu);  // blank texel: the uniform's green
  EXPECT_EQ(pixel(frame, 3, 0), 0xFF0000FFu);  // top row blue, first in memory
  EXPECT_EQ(pixel(frame, 2, 1), 0x0000FFFFu);  // bottom row red

  // A compute pass writes a storage texture that a later draw samples.
  auto inverted = (*device)->create_texture(4, 2, PixelOrder::rgba, {.storage = true});
  ASSERT_TRUE(inverted);
  auto compute = (*device)->create_compute_program(invert_compute);
  ASSERT_TRUE(compute) << compute.error().to_string();
  StorageImage out[] = {{1, inverted->get()}};
  (*device)->dispatch(**compute, **uniforms, bound, out, 1, 1);
  SampledTexture again[] = {{0, inverted->get()}};
  (*device)->draw_strip(**program, **target, **uniforms, again);
  ASSERT_TRUE((*device)->read_back(**target, frame));
  EXPECT_EQ(pixel(frame, 3, 0), 0x00FFFFFFu);  // not blue: red + green
  EXPECT_EQ(pixel(frame, 2, 1), 0xFFFF00FFu);  // not red: blue + green
}

TEST(OsGl, DrawInABoxKeepsThePixelsOutsideIt) {
  auto device = GlDevice::open();
  ASSERT_TRUE(device);
  auto blank = (*device)->create_texture(1, 1, PixelOrder::rgba);
  ASSERT_TRUE(blank);
  const uint8_t transparent[4] = {0, 0, 0, 0};
  ASSERT_TRUE((*device)->upload(**blank, transparent, 4));
  auto target = (*device)->create_texture(4, 2, PixelOrder::rgba, {.render_target = true});
  auto other = (*device)->create_texture(4, 2, PixelOrder::rgba, {.render_target = true});
  ASSERT_TRUE(target && other);
  EXPECT_NE((*target)->serial(), (*other)->serial());
  auto program = (*device)->create_render_program(strip_vertex, copy_fragment);
  auto uniforms = (*device)->create_uniform_buffer(16);
  ASSERT_TRUE(program && uniforms);
  SampledTexture bound[] = {{0, blank->get()}};
  auto fill = [&](float green, PixelBox box) {
    float values[4] = {green, 0, 0, 0};
    (*device)->write_buffer(**uniforms, {reinterpret_cast<const uint8_t*>(values), sizeof values});
    (*device)->draw_strip_in(**program, **target, **uniforms, bound, box);
  };
  fill(1.0f, {0, 0, 4, 2});
  fill(0.0f, {1, 1, 2, 1});    // row 1 (the second read back), columns 1 and 2
  fill(0.0f, {3, 0, 10, 10});  // clipped to column 3 of both rows
  fill(0.0f, {0, 0, 0, 2});    // empty: nothing drawn
  Texture2D frame(nullptr, {4, 2});
  ASSERT_TRUE((*device)->read_back(**target, frame));
  const uint32_t green = 0x00FF00FFu, black = 0x000000FFu;
  const uint32_t expected[2][4] = {{green, green, green, black}, {green, black, black, black}};
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel(frame, x, y), expected[y][x]) << x << "," << y;
}

TEST(OsGl, RefusesOversizedTexturesAndBadShadersWithClearTexts) {
  auto device = GlDevice::open();
  ASSERT_TRUE(device);
  auto big = (*device)->create_texture(8193, 16, PixelOrder::rgba);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().to_string(), "Texture size 8193x16 is not supported: each side must be 1 to 8192 pixels");
  EXPECT_TRUE((*device)->create_texture(8192, 1, PixelOrder::rgba));
  EXPECT_FALSE((*device)->create_texture(0, 1, PixelOrder::rgba));
  EXPECT_FALSE((*device)->create_texture(4, 4, PixelOrder::bgra, {.storage = true}));
  auto broken = (*device)->create_compute_program("#version 310 es\nvoid main() { nonsense; }");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message().rfind("Failed to compile the compute shader: ", 0), 0u);
  Texture2D wrong(nullptr, {3, 3});
  auto target = (*device)->create_texture(4, 4, PixelOrder::rgba, {.render_target = true});
  ASSERT_TRUE(target);
  EXPECT_FALSE((*device)->read_back(**target, wrong));
}
