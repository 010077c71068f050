#include "db/event_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pv::db {
namespace {

using records::CursorType;
using records::InputEventType;

TEST(EventTypeText, ReadsLeniently) {
  // Stored text, and the kind it reads as in its written form (which is exact for the scroll deltas).
  struct Case {
    const char* stored;
    const char* reads_as;
  };
  const Case cases[] = {
      {"MouseMove", "MouseMove"},
      {"LeftClick", "LeftClick"},
      {"LeftRelease", "LeftRelease"},
      {"RightClick", "RightClick"},
      {"RightRelease", "RightRelease"},
      {"KeyDown:4", "KeyDown:4"},
      {"KeyDown:+4", "KeyDown:4"},
      {"KeyDown:0004", "KeyDown:4"},
      {"KeyDown:65535", "KeyDown:65535"},
      {"KeyDown:", "KeyDown:0"},
      {"KeyDown:+", "KeyDown:0"},
      {"KeyDown:-4", "KeyDown:0"},
      {"KeyDown:x1", "KeyDown:0"},
      {"KeyDown:4 ", "KeyDown:0"},
      {"KeyDown:70000", "KeyDown:0"},
      {"KeyDown:99999999999999999999", "KeyDown:0"},
      {"KeyUp:225", "KeyUp:225"},
      {"KeyUp:", "KeyUp:0"},
      {"Scroll:1.5:-2", "Scroll:1.5:-2"},
      {"Scroll:3", "Scroll:3:0"},
      {"Scroll:", "Scroll:0:0"},
      {"Scroll:a:b", "Scroll:0:0"},
      {"Scroll::7", "Scroll:0:7"},
      {"Scroll:+1:1e2:9", "Scroll:1:100"},
      {"Scroll:+-1:.5", "Scroll:0:0.5"},
      {"Scroll: 1:2", "Scroll:0:2"},
      {"Scroll:1e400:-1e400", "Scroll:inf:-inf"},
      {"leftclick", "MouseMove"},
      {"LEFTCLICK", "MouseMove"},
      {"LeftClick ", "MouseMove"},
      {"KeyDown", "MouseMove"},
      {"Scroll", "MouseMove"},
      {"", "MouseMove"},
      {"Wheel:1:2", "MouseMove"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(event_type_text(parse_event_type(c.stored)), c.reads_as) << '"' << c.stored << '"';
}

TEST(EventTypeText, WritesEachKind) {
  struct Case {
    InputEventType type;
    const char* text;
  };
  const Case cases[] = {
      {records::MouseMove{}, "MouseMove"},
      {records::LeftClick{}, "LeftClick"},
      {records::LeftRelease{}, "LeftRelease"},
      {records::RightClick{}, "RightClick"},
      {records::RightRelease{}, "RightRelease"},
      {records::KeyDown{0}, "KeyDown:0"},
      {records::KeyDown{65535}, "KeyDown:65535"},
      {records::KeyUp{225}, "KeyUp:225"},
      {records::Scroll{3.0, -2.0}, "Scroll:3:-2"},
      {records::Scroll{1.5, 0.1}, "Scroll:1.5:0.1"},
      {records::Scroll{1e20, 1.5e-7}, "Scroll:100000000000000000000:0.00000015"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_type_text(c.type), c.text);
    InputEventType back = parse_event_type(c.text);
    EXPECT_EQ(back.index(), c.type.index()) << c.text;
  }
}

TEST(EventTypeText, ScrollDeltasRoundTripExactly) {
  const double values[] = {0.1,
                           -0.0,
                           1.0 / 3.0,
                           123456.789,
                           5e-324,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::min(),
                           2.5e15};
  for (double v : values) {
    std::string text = plain_decimal(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    auto back = std::get<records::Scroll>(parse_event_type("Scroll:" + text + ":" + text));
    EXPECT_EQ(back.delta_x, v) << text;
    EXPECT_EQ(std::signbit(back.delta_y), std::signbit(v)) << text;
  }
}

TEST(CursorTypeText, ExactWordsOnly) {
  EXPECT_EQ(parse_cursor_type("hand"), CursorType::hand);
  EXPECT_EQ(parse_cursor_type("ibeam"), CursorType::ibeam);
  for (const char* other : {"arrow", "HAND", "Hand", "hand ", "", "pointer"}) {
    EXPECT_EQ(parse_cursor_type(other), CursorType::arrow) << other;
  }
  for (auto type : {CursorType::arrow, CursorType::hand, CursorType::ibeam}) {
    EXPECT_EQ(parse_cursor_type(cursor_type_text(type)), type);
  }
  EXPECT_EQ(cursor_type_text(CursorType::arrow), "arrow");
}

}  // namespace
}  // namespace pv::db
