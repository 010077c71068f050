#include "driver/driver_protocol.h"

#include <gtest/gtest.h>

namespace pv::driver {
namespace {

TEST(DriverProtocol, ParsesEachLineForm) {
  auto invoke = parse_line(R"({"invoke":"get_mic_level","args":{"a":1},"id":"x"})");
  ASSERT_TRUE(invoke);
  auto& i = std::get<InvokeLine>(*invoke);
  EXPECT_EQ(i.command, "get_mic_level");
  EXPECT_EQ(i.window, "main");
  EXPECT_EQ(i.id, "x");
  EXPECT_EQ(i.args, (Json{{"a", 1}}));
  EXPECT_FALSE(i.body);

  auto bytes = parse_line(R"({"invoke":"c","bytes_b64":"AAH6/w==","headers":{"X-Out":"v"},"window":"camera"})");
  ASSERT_TRUE(bytes);
  auto& b = std::get<InvokeLine>(*bytes);
  EXPECT_EQ(*b.body, (std::vector<uint8_t>{0, 1, 250, 255}));
  EXPECT_EQ(b.headers.at("x-out"), "v");
  EXPECT_EQ(b.window, "camera");
  EXPECT_TRUE(b.args.is_null());

  auto wait = parse_line(R"({"wait":"recording-started","timeout_ms":250})");
  ASSERT_TRUE(wait);
  EXPECT_EQ(std::get<WaitLine>(*wait).event, "recording-started");
  EXPECT_EQ(std::get<WaitLine>(*wait).timeout_ms, 250u);
}

TEST(DriverProtocol, RefusesMalformedLinesWithATextEach) {
  for (const char* text : {"{", "[1]", "42", R"({"other":1})", R"({"invoke":5})", R"({"invoke":"x","bytes_b64":"@@"})",
                           R"({"invoke":"x","bytes_b64":"AAE"})", R"({"invoke":"x","bytes_b64":"AA-_"})",
                           R"({"wait":"e","timeout_ms":"soon"})", R"({"invoke":"x","window":3})"}) {
    auto line = parse_line(text);
    EXPECT_FALSE(line) << text;
    if (!line) {
      EXPECT_FALSE(line.error().to_string().empty());
    }
  }
}

TEST(DriverProtocol, WritesCompactLines) {
  EXPECT_EQ(reply_line(Json(3), true, "null"), R"({"id":3,"ok":null})");
  EXPECT_EQ(reply_line(Json("a"), false, R"("boom")"), R"({"id":"a","err":"boom"})");
  EXPECT_EQ(event_line("export-stage", R"("rendering")"), R"({"event":"export-stage","payload":"rendering"})");
  EXPECT_EQ(waited_line("x", "true"), R"({"waited":"x","payload":true})");
  EXPECT_EQ(timeout_line("x"), R"({"timeout":"x"})");
  EXPECT_EQ(error_line("bad \"line\""), R"({"error":"bad \"line\""})");
}

}  // namespace
}  // namespace pv::driver
