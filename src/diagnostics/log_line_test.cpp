#include "diagnostics/log_line.h"

#include <gtest/gtest.h>

namespace pv::diagnostics {
namespace {

TEST(LogLine, RendersTargetMessageAndFields) {
  EXPECT_EQ(render_event("vireoscope_lib::diagnostics", "Starting Pennyvale",
                         {field("version", "0.1.51"), field("os", "linux")}),
            "vireoscope_lib::diagnostics: Starting Pennyvale version=\"0.1.51\" os=\"linux\"");
  EXPECT_EQ(render_event("t", "m", {field("elapsed_ms", uint64_t{42}), field("ok", true), field("n", -3)}),
            "t: m elapsed_ms=42 ok=true n=-3");
  EXPECT_EQ(render_event("t", "m", {field("text", "a\"b\\c\nd\x1b")}), "t: m text=\"a\\\"b\\\\c\\nd\\x1b\"");
}

TEST(LogLine, LineBreaksBecomeIndentedContinuations) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"one line", "one line"},
      {"a\nb", "a\n    b"},
      {"a\r\nb", "a\n    b"},
      {"a\rb", "a\n    b"},
      {"a\n\nb", "a\n    \n    b"},
      {"a\xc2\x85"
       "b",
       "a\n    b"},
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xa9"
       "c",
       "a\n    b\n    c"},
      {"tab\tkept", "tab\tkept"},
      {"esc\x1b[31mred", "esc\\x1b[31mred"},
      {"nul\x01", "nul\\x01"},
      {"caf\xc3\xa9 \xe2\x80\x94 ok", "caf\xc3\xa9 \xe2\x80\x94 ok"},
      {"JS_LOG: hi\n2026-12-14T00:00:00Z  INFO vireoscope_lib: forged",
       "JS_LOG: hi\n    2026-12-14T00:00:00Z  INFO vireoscope_lib: forged"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitise_message(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pv::diagnostics
