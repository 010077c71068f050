#include "db/event_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pv::db {
namespace {

using records::CursorType;
using records::InputEventType;
using Kind = InputEventType::Kind;

InputEventType kind(Kind k) { return InputEventType{k}; }
InputEventType scroll(double dx, double dy) { return InputEventType{Kind::scroll, dx, dy}; }
InputEventType key_down(uint16_t code) { return InputEventType{Kind::key_down, 0, 0, code}; }
InputEventType key_up(uint16_t code) { return InputEventType{Kind::key_up, 0, 0, code}; }

TEST(EventTypeText, ReadsLeniently) {
  struct Case {
    const char* text;
    InputEventType expected;
  };
  const Case cases[] = {
      {"MouseMove", kind(Kind::mouse_move)},
      {"LeftClick", kind(Kind::left_click)},
      {"LeftRelease", kind(Kind::left_release)},
      {"RightClick", kind(Kind::right_click)},
      {"RightRelease", kind(Kind::right_release)},
      {"KeyDown:4", key_down(4)},
      {"KeyDown:+4", key_down(4)},
      {"KeyDown:0004", key_down(4)},
      {"KeyDown:65535", key_down(65535)},
      {"KeyDown:", key_down(0)},
      {"KeyDown:+", key_down(0)},
      {"KeyDown:-4", key_down(0)},
      {"KeyDown:x1", key_down(0)},
      {"KeyDown:4 ", key_down(0)},
      {"KeyDown:70000", key_down(0)},
      {"KeyDown:99999999999999999999", key_down(0)},
      {"KeyUp:225", key_up(225)},
      {"KeyUp:", key_up(0)},
      {"Scroll:1.5:-2", scroll(1.5, -2.0)},
      {"Scroll:3", scroll(3.0, 0.0)},
      {"Scroll:", scroll(0.0, 0.0)},
      {"Scroll:a:b", scroll(0.0, 0.0)},
      {"Scroll::7", scroll(0.0, 7.0)},
      {"Scroll:+1:1e2:9", scroll(1.0, 100.0)},
      {"Scroll:+-1:.5", scroll(0.0, 0.5)},
      {"Scroll:1e400:-1e400", scroll(HUGE_VAL, -HUGE_VAL)},
      {"Scroll: 1:2", scroll(0.0, 2.0)},
      {"leftclick", kind(Kind::mouse_move)},
      {"LEFTCLICK", kind(Kind::mouse_move)},
      {"LeftClick ", kind(Kind::mouse_move)},
      {"KeyDown", kind(Kind::mouse_move)},
      {"Scroll", kind(Kind::mouse_move)},
      {"", kind(Kind::mouse_move)},
      {"Wheel:1:2", kind(Kind::mouse_move)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_event_type(c.text), c.expected) << '"' << c.text << '"';
}

TEST(EventTypeText, WritesEachKind) {
  struct Case {
    InputEventType type;
    const char* text;
  };
  const Case cases[] = {
      {kind(Kind::mouse_move), "MouseMove"},
      {kind(Kind::left_click), "LeftClick"},
      {kind(Kind::left_release), "LeftRelease"},
      {kind(Kind::right_click), "RightClick"},
      {kind(Kind::right_release), "RightRelease"},
      {key_down(0), "KeyDown:0"},
      {key_down(65535), "KeyDown:65535"},
      {key_up(225), "KeyUp:225"},
      {scroll(3.0, -2.0), "Scroll:3:-2"},
      {scroll(1.5, 0.1), "Scroll:1.5:0.1"},
      {scroll(1e20, 1.5e-7), "Scroll:100000000000000000000:0.00000015"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(event_type_text(c.type), c.text);
    EXPECT_EQ(parse_event_type(event_type_text(c.type)), c.type) << c.text;
  }
}

TEST(EventTypeText, ScrollDeltasRoundTripExactly) {
  const double values[] = {0.1, -0.0, 1.0 / 3.0, 123456.789, 5e-324, std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::min(), 2.5e15};
  for (double v : values) {
    std::string text = plain_decimal(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    auto back = parse_event_type("Scroll:" + text + ":" + text);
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
